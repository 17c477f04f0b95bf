target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gateway_dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/gateway_dialogs.cpp)
