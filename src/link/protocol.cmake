# The boot loader protocol codec has no Qt: the device simulator links it.
add_library(kelvaro_link_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp)
target_include_directories(kelvaro_link_protocol PUBLIC ${PROJECT_SOURCE_DIR}/src)
