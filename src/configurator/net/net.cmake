# The ICMP echo module behind the Ethernet front-end's Ping.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/icmp_echo.h
  ${CMAKE_CURRENT_LIST_DIR}/icmp_echo.cpp)
if(WIN32)
  target_link_libraries(kelvaro_configurator_ui PRIVATE iphlpapi ws2_32)
endif()
