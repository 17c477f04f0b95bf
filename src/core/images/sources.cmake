target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/image_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_xml.cpp)
