# The link object with its worker thread and the platform's serial port:
# Qt SerialPort on Linux, the Win32 port of kelvaro_serial on Windows.
add_library(kelvaro_link STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_usb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ack_timing.h)
set_target_properties(kelvaro_link PROPERTIES AUTOMOC ON)
target_include_directories(kelvaro_link PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvaro_link PUBLIC kelvaro_link_protocol kelvaro_serial kelvaro_port_list kelvaro_core
  Qt6::Core Threads::Threads)
if(NOT WIN32)
  target_sources(kelvaro_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_serial_port.cpp)
  target_link_libraries(kelvaro_link PUBLIC Qt6::SerialPort)
endif()
