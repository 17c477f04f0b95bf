target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/int_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codepage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_fingerprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_port_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_loader.cpp)
