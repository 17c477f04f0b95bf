# The Win32 serial port and the COM port probe, without Qt: the link, the
# configurator and `kelvaro ports` use them on Windows.
add_library(kelvaro_serial STATIC
  ${CMAKE_CURRENT_LIST_DIR}/serial_port.h
  ${CMAKE_CURRENT_LIST_DIR}/win_serial_port.h
  ${CMAKE_CURRENT_LIST_DIR}/win_serial_port.cpp)
target_include_directories(kelvaro_serial PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvaro_serial PUBLIC kelvaro_core)
