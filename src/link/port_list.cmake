# The serial ports a user can pick and a trial open of one, without Qt: the
# serial devices of /sys/class/tty on Linux, a probe of the COM ports on
# Windows. The configurator and `kelvaro ports` use it.
if(WIN32)
  add_library(kelvaro_port_list STATIC ${CMAKE_CURRENT_LIST_DIR}/port_list.h
    ${CMAKE_CURRENT_LIST_DIR}/win_port_list.cpp)
  target_link_libraries(kelvaro_port_list PUBLIC kelvaro_link kelvaro_core)
else()
  add_library(kelvaro_port_list STATIC ${CMAKE_CURRENT_LIST_DIR}/port_list.h
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_port_list.cpp)
  target_link_libraries(kelvaro_port_list PUBLIC kelvaro_serial_line kelvaro_core)
endif()
target_include_directories(kelvaro_port_list PUBLIC ${PROJECT_SOURCE_DIR}/src)
