# The version every program prints with --version: the project version, and
# the git description when the sources are a git checkout (and git is there).
set(KELVARO_GIT_DESCRIPTION "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty --tags
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE KELVARO_GIT_DESCRIPTION
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
configure_file(${PROJECT_SOURCE_DIR}/src/core/util/version_info.h.in
               ${PROJECT_BINARY_DIR}/generated/core/util/version_info.h @ONLY)
