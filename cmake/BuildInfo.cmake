# Values compiled into the program. Version, channel and bundle id come from
# the configuration; the build number and commit are read on every build by
# WriteBuildStamp.cmake, so a checkout of another commit is never built with
# the numbers of the one CMake was configured on.
set(TACKLET_BUILD_STAMP ${CMAKE_BINARY_DIR}/generated/BuildStamp.h)
configure_file(${CMAKE_SOURCE_DIR}/src/platform/BuildConfig.h.in
  ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
find_package(Git QUIET)
add_custom_target(tacklet_build_stamp
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
    -DOUTPUT=${TACKLET_BUILD_STAMP}
    -P ${CMAKE_SOURCE_DIR}/cmake/WriteBuildStamp.cmake
  BYPRODUCTS ${TACKLET_BUILD_STAMP}
  COMMENT "Reading the build number and commit"
  VERBATIM)
