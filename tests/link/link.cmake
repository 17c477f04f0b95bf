# Tests of the link object, its wire and its retry rule against a scripted
# line, and of the link against the simulated boot loader on a real
# pseudo-terminal.
kelvaro_add_gtest(test_link_tarm_ser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_tarm_ser_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/boot_wire_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fake_serial_port.cpp
  LIBS kelvaro_link kelvaro_devsim)

kelvaro_add_gtest(test_link_pty
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_pty_test.cpp
  LIBS kelvaro_link kelvaro_devsim)
