# GUI tests of the gateway translation table editors.
foreach(dialog tfpdo tfemcy tfwemcy tfinfopdo)
  kelvaro_add_qttest(test_configurator_gateway_${dialog}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway/${dialog}_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gateway/fakes.h
    LIBS kelvaro_configurator_ui)
endforeach()
