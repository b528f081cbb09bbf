# Writes the build number and commit header; leaves the file alone when they
# have not changed, so that a build without new commits compiles nothing.
#
# The build number is the commit's time (UTC, YYYYMMDDHHMM): it grows with
# every commit and is the same for every build of one commit. Outside a git
# checkout it is the time of the build and the commit is "unknown".
set(commit "unknown")
string(TIMESTAMP number "%Y%m%d%H%M" UTC)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE headResult ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} show -s --format=%ct HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE secondsResult ERROR_QUIET)
  if(headResult EQUAL 0 AND head AND secondsResult EQUAL 0 AND seconds MATCHES "^[0-9]+$")
    set(commit ${head})
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP number "%Y%m%d%H%M" UTC)
  endif()
endif()
set(text "#pragma once\n\n// Written at build time: the commit the program was built from.\n#define TACKLET_CONFIG_BUILD_NUMBER \"${number}\"\n#define TACKLET_CONFIG_GIT_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
