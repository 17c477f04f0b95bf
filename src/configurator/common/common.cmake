# The seams every dialog receives, background work, and the widget kit.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/services.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_services.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_services.h
  ${CMAKE_CURRENT_LIST_DIR}/background_work.h
  ${CMAKE_CURRENT_LIST_DIR}/background_work.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dot_chain.h
  ${CMAKE_CURRENT_LIST_DIR}/dot_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_report.h
  ${CMAKE_CURRENT_LIST_DIR}/error_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_browser.h
  ${CMAKE_CURRENT_LIST_DIR}/folder_browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_label.h
  ${CMAKE_CURRENT_LIST_DIR}/link_label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_text.h
  ${CMAKE_CURRENT_LIST_DIR}/saved_file_guard.h
  ${CMAKE_CURRENT_LIST_DIR}/saved_file_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_app_services.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_app_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_kit.h
  ${CMAKE_CURRENT_LIST_DIR}/widget_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remembering_file_dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/remembering_file_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_size.h
  ${CMAKE_CURRENT_LIST_DIR}/window_size.cpp)
