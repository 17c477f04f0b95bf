# The configurator's main window, its project dialogs, and the program.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/application.h
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/instance_check.h
  ${CMAKE_CURRENT_LIST_DIR}/instance_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_check_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/project_check_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfabout.h
  ${CMAKE_CURRENT_LIST_DIR}/tfabout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfkelvaronefirmware.h
  ${CMAKE_CURRENT_LIST_DIR}/tfkelvaronefirmware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfsaveproj.h
  ${CMAKE_CURRENT_LIST_DIR}/tfsaveproj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_link.h
  ${CMAKE_CURRENT_LIST_DIR}/web_link.cpp)

add_executable(Kelvaro_Concentrator_MBus WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Kelvaro_Concentrator_MBus PRIVATE kelvaro_configurator_ui)
kelvaro_windows_resources(Kelvaro_Concentrator_MBus "Kelvaro M-Bus concentrator configurator")
