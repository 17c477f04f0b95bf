target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/project_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_warnings.cpp)
