# The protocol codec alone, and the update sequence with the updater's
# command line against a fake link and clock (also from a project that the
# real image builder wrote).
kelvaro_add_gtest(test_link_protocol
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_protocol_test.cpp
  LIBS kelvaro_link_protocol)

kelvaro_add_gtest(test_link_sequence
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/console_clock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overall_progress_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/protection_setting_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/read_back_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sequence_command_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sequence_non_ascii_folders_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sequence_update_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_look_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_printer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_signals_test.cpp
  LIBS kelvaro_update)

# The Win32 serial line as the link opens it, on Windows (under Wine in the
# Windows check).
if(WIN32)
  kelvaro_add_gtest(test_link_serial
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_serial_line_test.cpp
    LIBS kelvaro_link)
endif()
if(TARGET kelvaro_args_echo)
  add_dependencies(test_link_sequence kelvaro_args_echo)
endif()
