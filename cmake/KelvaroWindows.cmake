# Windows resources: icon, application manifest (UTF-8 code page, the user's
# own rights) and version information, built into a program.
#
#   kelvaro_windows_resources(TARGET "File description")
function(kelvaro_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(KELVARO_RC_NAME ${target})
  set(KELVARO_RC_DESCRIPTION "${description}")
  set(KELVARO_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kelvaro.ico)
  set(KELVARO_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${KELVARO_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${KELVARO_RC_ICON};${KELVARO_RC_MANIFEST}")
endfunction()
