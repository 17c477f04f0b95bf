target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/communication_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_check.cpp)
