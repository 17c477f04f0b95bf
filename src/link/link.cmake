# The boot loader protocol codec has no Qt: the device simulator links it.
add_library(kelvaro_link_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp)
target_include_directories(kelvaro_link_protocol PUBLIC ${PROJECT_SOURCE_DIR}/src)

target_sources(kelvaro_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_usb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_serial_port.cpp)
target_link_libraries(kelvaro_link PUBLIC kelvaro_link_protocol)
