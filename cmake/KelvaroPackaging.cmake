# Installation and the Debian package (cpack -G DEB, see scripts/package.sh).
# The four programs go to <prefix>/bin together, so the configurator finds
# the updater beside itself, installed or not. The package's shared folder
# <prefix>/share/kelvaro marks an installed program: it keeps its data in the
# user's own folder (see core/workspace/data_folder.h) and looks up firmware
# in <prefix>/share/kelvaro/MASTER after the user's MASTER.
include(GNUInstallDirs)

set(KELVARO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS Kelvaro_Concentrator_MBus Ser_48213_Update kelvaro kelvaro-devsim
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${KELVARO_PACKAGING_DIR}/linux/com.kelvaro.Configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KELVARO_PACKAGING_DIR}/linux/com.kelvaro.Configurator.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KELVARO_PACKAGING_DIR}/linux/com.kelvaro.Configurator.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${KELVARO_PACKAGING_DIR}/linux/README.Debian ${KELVARO_PACKAGING_DIR}/linux/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvaro)
install(FILES ${KELVARO_PACKAGING_DIR}/MASTER.README
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvaro/MASTER RENAME README)

# kelvaro's man page and bash completion are made from its command table by
# the program itself, so they name every command it has.
set(kelvaro_generated ${PROJECT_BINARY_DIR}/packaging/generated)
add_custom_command(OUTPUT ${kelvaro_generated}/kelvaro.1 ${kelvaro_generated}/kelvaro.bash-completion
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kelvaro_generated}
  COMMAND kelvaro --man > ${kelvaro_generated}/kelvaro.1
  COMMAND kelvaro --completion > ${kelvaro_generated}/kelvaro.bash-completion
  DEPENDS kelvaro VERBATIM)
install(FILES ${kelvaro_generated}/kelvaro.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kelvaro)

# Man pages and the changelog, compressed as Debian wants them.
find_program(KELVARO_GZIP gzip REQUIRED)
set(kelvaro_compressed ${kelvaro_generated}/kelvaro.bash-completion)
foreach(page kelvaro Ser_48213_Update kelvaro-devsim Kelvaro_Concentrator_MBus)
  set(source ${KELVARO_PACKAGING_DIR}/man/${page}.1)
  if(page STREQUAL "kelvaro")
    set(source ${kelvaro_generated}/kelvaro.1)
  endif()
  set(out ${PROJECT_BINARY_DIR}/packaging/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${KELVARO_GZIP} -9nc ${source} > ${out}
    DEPENDS ${source} VERBATIM)
  list(APPEND kelvaro_compressed ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${KELVARO_GZIP} -9nc ${KELVARO_PACKAGING_DIR}/changelog > ${changelog}
  DEPENDS ${KELVARO_PACKAGING_DIR}/changelog VERBATIM)
list(APPEND kelvaro_compressed ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvaro)
add_custom_target(kelvaro_packaging_files ALL DEPENDS ${kelvaro_compressed})

set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR Kelvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator and firmware updater of the Kelvaro M-Bus concentrator")
set(CPACK_PACKAGE_DESCRIPTION
  "The configurator of the Kelvaro M-Bus concentrator and data logger, a\n"
  "DIN-rail device that polls heat, water and energy meters on its M-Bus\n"
  "line and logs their readings: projects, communication settings, the\n"
  "M-Bus network, the device images and the serial firmware updater, with\n"
  "a command line and a simulated boot loader.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvaro <support@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system plugins are loaded at run time, so no library depends on
# them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
