target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gateway_dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/table_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/table_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfpdo.h
  ${CMAKE_CURRENT_LIST_DIR}/tfpdo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfemcy.h
  ${CMAKE_CURRENT_LIST_DIR}/tfemcy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfwemcy.h
  ${CMAKE_CURRENT_LIST_DIR}/tfwemcy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfinfopdo.h
  ${CMAKE_CURRENT_LIST_DIR}/tfinfopdo.cpp)
