# The communication settings dialog.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/tfpargen.h
  ${CMAKE_CURRENT_LIST_DIR}/tfpargen.cpp)
