target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/tree_labels.h
  ${CMAKE_CURRENT_LIST_DIR}/tree_labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.h
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.cpp)
