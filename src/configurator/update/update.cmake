# The update front-ends (serial and Ethernet) and their shared options page.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/update_options.h
  ${CMAKE_CURRENT_LIST_DIR}/update_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_front_end.h
  ${CMAKE_CURRENT_LIST_DIR}/update_front_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfbootser.h
  ${CMAKE_CURRENT_LIST_DIR}/tfbootser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfboottcp.h
  ${CMAKE_CURRENT_LIST_DIR}/tfboottcp.cpp)
