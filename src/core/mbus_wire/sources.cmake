target_sources(kelvaro_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/link_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vif_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/answer_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variable_proposal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/master.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_additions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commissioning_report.cpp)
