target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/int_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codepage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_fingerprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_port_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_loader.cpp)
# The system calls of the atomic writer, one set per system.
if(WIN32)
  target_sources(kelvaro_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_calls_win32.cpp)
else()
  target_sources(kelvaro_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_calls_posix.cpp)
endif()
