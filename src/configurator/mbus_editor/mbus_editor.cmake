target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/editor_widgets.h
  ${CMAKE_CURRENT_LIST_DIR}/editor_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_labels.h
  ${CMAKE_CURRENT_LIST_DIR}/tree_labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.h
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfmeter_bus_commands.cpp)
