target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_and_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_lock.cpp)
