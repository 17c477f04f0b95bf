# The configurator's main window, its project dialogs and update front-ends,
# the communication settings dialog, the ICMP echo module, and the program.
target_sources(kelvaro_configurator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/application.h
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/project_check_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/project_check_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfabout.h
  ${CMAKE_CURRENT_LIST_DIR}/tfabout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfkelvaronefirmware.h
  ${CMAKE_CURRENT_LIST_DIR}/tfkelvaronefirmware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfsaveproj.h
  ${CMAKE_CURRENT_LIST_DIR}/tfsaveproj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_link.h
  ${CMAKE_CURRENT_LIST_DIR}/web_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/app_services.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/background_work.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/background_work.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/dot_chain.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/dot_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/error_report.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/error_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/folder_browser.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/folder_browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/link_label.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/link_label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/path_text.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/qt_app_services.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/qt_app_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/widget_kit.h
  ${CMAKE_CURRENT_LIST_DIR}/../common/widget_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../net/icmp_echo.h
  ${CMAKE_CURRENT_LIST_DIR}/../net/icmp_echo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../settings_dialog/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/../settings_dialog/tfpargen.h
  ${CMAKE_CURRENT_LIST_DIR}/../settings_dialog/tfpargen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../update/messages.h
  ${CMAKE_CURRENT_LIST_DIR}/../update/update_options.h
  ${CMAKE_CURRENT_LIST_DIR}/../update/update_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../update/update_front_end.h
  ${CMAKE_CURRENT_LIST_DIR}/../update/update_front_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../update/tfbootser.h
  ${CMAKE_CURRENT_LIST_DIR}/../update/tfbootser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../update/tfboottcp.h
  ${CMAKE_CURRENT_LIST_DIR}/../update/tfboottcp.cpp)
if(WIN32)
  target_link_libraries(kelvaro_configurator_ui PRIVATE iphlpapi ws2_32)
endif()

add_executable(Kelvaro_Concentrator_MBus WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Kelvaro_Concentrator_MBus PRIVATE kelvaro_configurator_ui)
