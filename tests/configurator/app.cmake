# GUI tests of the main window, the communication settings dialog and the
# update front-ends.

# A stand-in for the updater programs that records its arguments.
add_executable(kelvaro_record_args ${CMAKE_CURRENT_LIST_DIR}/app/record_args.cpp)
set_target_properties(kelvaro_record_args PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})

kelvaro_add_qttest(test_configurator_main_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
  LIBS kelvaro_configurator_ui)
target_include_directories(test_configurator_main_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)

kelvaro_add_qttest(test_configurator_project_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/project_check_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
  LIBS kelvaro_configurator_ui)
target_include_directories(test_configurator_project_check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)

kelvaro_add_qttest(test_configurator_settings_dialog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/settings_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
  LIBS kelvaro_configurator_ui)
target_include_directories(test_configurator_settings_dialog PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)

# Work off the GUI thread: BackgroundTask and the M-Bus job on it.
kelvaro_add_qttest(test_configurator_background_task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/background_task_test.cpp
  LIBS kelvaro_configurator_ui)

# The serial port service on a pseudo-terminal (Linux) or a COM port
# (Windows, named by KELVARO_TEST_DEVSIM_COM).
kelvaro_add_qttest(test_configurator_serial_ports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/serial_ports_test.cpp
  LIBS kelvaro_configurator_ui)

# The front-ends' ping tests use POSIX sockets and find
# network interfaces the POSIX way: Linux only.
if(NOT WIN32)
  kelvaro_add_qttest(test_configurator_update
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/update_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
    LIBS kelvaro_configurator_ui)
  target_include_directories(test_configurator_update PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)
  target_compile_definitions(test_configurator_update PRIVATE
    KELVARO_RECORD_ARGS="$<TARGET_FILE:kelvaro_record_args>")
  add_dependencies(test_configurator_update kelvaro_record_args)
endif()

# Renders every window into PNG files (run under a display); not a test.
add_executable(kelvaro_app_screenshots ${CMAKE_CURRENT_LIST_DIR}/app/screenshots.cpp)
set_target_properties(kelvaro_app_screenshots PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})
target_include_directories(kelvaro_app_screenshots PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)
target_link_libraries(kelvaro_app_screenshots PRIVATE kelvaro_configurator_ui Qt6::Test)

# The serial front-end against the real updater and kelvaro-devsim. The simulator
# runs on a POSIX pseudo-terminal only.
if(TARGET kelvaro-devsim)
  kelvaro_add_qttest(test_configurator_update_e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/update_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
            ${PROJECT_SOURCE_DIR}/tests/e2e/devsim_process.h ${PROJECT_SOURCE_DIR}/tests/e2e/devsim_process.cpp
    LIBS kelvaro_configurator_ui)
  target_include_directories(test_configurator_update_e2e PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app ${PROJECT_SOURCE_DIR}/tests/e2e)
  add_dependencies(test_configurator_update_e2e kelvaro-devsim Ser_48213_Update)
endif()

# Two windows on one project: no save silently overwrites the other's.
kelvaro_add_qttest(test_configurator_saved_file_guard
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/saved_file_guard_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app/fakes.h
  LIBS kelvaro_configurator_ui)
target_include_directories(test_configurator_saved_file_guard PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app)
