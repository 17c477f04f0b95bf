# The updater's command line and its automatic update sequence with the
# update report, without Qt: the window and the console runner drive the
# sequence through a clock and a link given to it.
add_library(kelvaro_update STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_line.h
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_clock.h
  ${CMAKE_CURRENT_LIST_DIR}/console_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/overall_progress.h
  ${CMAKE_CURRENT_LIST_DIR}/overall_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_back.h
  ${CMAKE_CURRENT_LIST_DIR}/read_back.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.h
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequence.h
  ${CMAKE_CURRENT_LIST_DIR}/sequence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequence_clock.h
  ${CMAKE_CURRENT_LIST_DIR}/settings.h
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status.h
  ${CMAKE_CURRENT_LIST_DIR}/status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_printer.h
  ${CMAKE_CURRENT_LIST_DIR}/status_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_signals.h
  ${CMAKE_CURRENT_LIST_DIR}/stop_signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_link.h)
target_include_directories(kelvaro_update PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvaro_update PUBLIC kelvaro_core kelvaro_link_protocol)
