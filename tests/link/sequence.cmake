kelvaro_add_gtest(test_link_sequence
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sequence_command_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sequence_status_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sequence_update_test.cpp
  LIBS kelvaro_update)
target_include_directories(test_link_sequence PRIVATE ${PROJECT_SOURCE_DIR}/tests)
