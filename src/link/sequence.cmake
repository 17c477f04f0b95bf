# The updater's command line and its automatic update sequence, driven by
# timers; the windows and the console runner use them.
target_sources(kelvaro_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/command_line.h
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_clock.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_link.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_messages.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_status.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_tarm.h
  ${CMAKE_CURRENT_LIST_DIR}/update_sequence_tarm.cpp)
