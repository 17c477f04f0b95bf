# The link object with its worker thread and the platform's serial port:
# Qt SerialPort on Linux, the Win32 port of kelvaro_serial on Windows; and
# the list of ports a user can pick.
add_library(kelvaro_link STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_usb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ack_timing.h
  ${CMAKE_CURRENT_LIST_DIR}/port_list.h)
set_target_properties(kelvaro_link PROPERTIES AUTOMOC ON)
target_include_directories(kelvaro_link PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvaro_link PUBLIC kelvaro_link_protocol kelvaro_serial kelvaro_core Qt6::Core
  Threads::Threads)
if(NOT WIN32)
  target_sources(kelvaro_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_serial_port.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt_port_list.cpp)
  target_link_libraries(kelvaro_link PUBLIC Qt6::SerialPort)
else()
  target_sources(kelvaro_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win_port_list.cpp)
endif()
