target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.h
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.cpp)
