# The link object with its worker thread over the system's serial line
# (src/serial_line), Tarm_SER behind the update sequence's link interface,
# and the windowless run that `Ser_48213_Update --no-window` and `kelvaro
# update` share.
add_library(kelvaro_link STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ack_timing.h
  ${CMAKE_CURRENT_LIST_DIR}/arm_usb.h
  ${CMAKE_CURRENT_LIST_DIR}/arm_usb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_wire.h
  ${CMAKE_CURRENT_LIST_DIR}/boot_wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.h
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retry_budget.h
  ${CMAKE_CURRENT_LIST_DIR}/update/tarm_update_link.h
  ${CMAKE_CURRENT_LIST_DIR}/update/tarm_update_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update/console_update.h
  ${CMAKE_CURRENT_LIST_DIR}/update/console_update.cpp)
target_include_directories(kelvaro_link PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvaro_link PUBLIC kelvaro_link_protocol kelvaro_update kelvaro_serial_line kelvaro_core
  Threads::Threads)
