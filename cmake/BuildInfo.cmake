# Values compiled into the program: version, build number, channel, commit.
string(TIMESTAMP TACKLET_BUILD_NUMBER "%Y%m%d%H%M" UTC)
set(TACKLET_GIT_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _commit_result ERROR_QUIET)
  if(_commit_result EQUAL 0 AND _commit)
    set(TACKLET_GIT_COMMIT ${_commit})
  endif()
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/platform/BuildConfig.h.in
  ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
