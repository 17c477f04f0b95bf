target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gateway_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rpdodef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emcydef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emcyword.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdopdo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compound_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls_sheet.cpp)
