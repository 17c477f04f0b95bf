target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_list_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_list_space.cpp)
