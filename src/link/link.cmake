target_sources(kelvaro_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/placeholder.cpp)
