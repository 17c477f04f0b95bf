# The M-Bus network editor, driven through its controls.
kelvaro_add_qttest(test_configurator_mbus_editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mbus_editor/tfmeter_bus_test.cpp
  LIBS kelvaro_configurator_ui)
target_compile_definitions(test_configurator_mbus_editor PRIVATE KELVARO_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

# Not a test: shows the editor on a project folder for screenshots.
add_executable(mbus_editor_show ${CMAKE_CURRENT_LIST_DIR}/mbus_editor/show_editor.cpp)
target_link_libraries(mbus_editor_show PRIVATE kelvaro_configurator_ui)
set_target_properties(mbus_editor_show PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})

# Scan bus → Read meter → Add to network against the simulated M-Bus.
if(TARGET kelvaro_devsim)
  kelvaro_add_qttest(test_configurator_mbus_scan
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mbus_editor/mbus_scan_read_test.cpp
    LIBS kelvaro_configurator_ui kelvaro_devsim)
  add_dependencies(test_configurator_mbus_scan kelvaro)
  kelvaro_add_qttest(test_configurator_mbus_verify
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mbus_editor/mbus_verify_window_test.cpp
    LIBS kelvaro_configurator_ui kelvaro_devsim)
endif()

# Not a test: shows "Assign addresses" after assigning the simulated meters, for screenshots.
if(TARGET kelvaro_devsim)
  add_executable(mbus_assign_show ${CMAKE_CURRENT_LIST_DIR}/mbus_editor/show_assign.cpp)
  target_link_libraries(mbus_assign_show PRIVATE kelvaro_configurator_ui kelvaro_devsim)
  target_compile_definitions(mbus_assign_show PRIVATE KELVARO_TEST_DATA_DIR="${KELVARO_TEST_DATA_DIR}")
  set_target_properties(mbus_assign_show PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVARO_TEST_BIN_DIR})
endif()
