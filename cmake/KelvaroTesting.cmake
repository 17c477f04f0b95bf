# Helpers for tests. Test binaries land in build/tests-bin, apart from the
# programs in build/bin.
find_package(GTest REQUIRED)

set(KELVARO_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)
set(KELVARO_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# kelvaro_add_gtest(NAME SOURCES src... [LIBS lib...] [ENV VAR=VALUE...])
function(kelvaro_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  # Shared test helpers are included from the tests' root ("core/workspace/temp_folder.h").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KELVARO_TEST_DATA_DIR="${KELVARO_TEST_DATA_DIR}"
    KELVARO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${ARG_ENV}")
endfunction()

# kelvaro_add_qttest(NAME SOURCES src... [LIBS lib...] [ENV VAR=VALUE...])
# Qt Test programs run headless on the offscreen platform.
function(kelvaro_add_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KELVARO_TEST_DATA_DIR="${KELVARO_TEST_DATA_DIR}"
    KELVARO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})
  # Wine hands no QT_* variable to a Windows program: name the platform on
  # the command line there.
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} -platform offscreen)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Qt's own libraries are not instrumented; their one-time allocations are
  # not ours to chase.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;${ARG_ENV}")
endfunction()
