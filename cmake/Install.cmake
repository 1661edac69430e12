# Installation: the programs and the files they expect beside them share one program folder
# (they find each other and messages/, kelv/ and branding.ini there); <prefix>/bin links to the
# programs. The desktop entry, icon, AppStream metadata and manual page go where the desktop
# looks for them. CPack turns the same rules into a Debian package.
include(GNUInstallDirs)
set(VUMO_PROGRAM_FOLDER lib/vumo-client)

set(vumo_programs vumoScheduler vumoctl)
if(VUMO_BUILD_CLIENT)
  list(PREPEND vumo_programs vumoClient)
endif()
install(TARGETS ${vumo_programs} RUNTIME DESTINATION ${VUMO_PROGRAM_FOLDER})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/install/ DESTINATION ${VUMO_PROGRAM_FOLDER})
foreach(program IN LISTS vumo_programs)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${VUMO_PROGRAM_FOLDER}/${program}\" \"\${bin}/${program}\" SYMBOLIC)")
endforeach()

set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
if(VUMO_BUILD_CLIENT)
  install(FILES ${desktop}/com.quorvane.VumoClient.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop}/com.quorvane.VumoClient.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${desktop}/com.quorvane.VumoClient.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/man/vumoctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vumo-client)
set(CPACK_PACKAGE_VENDOR "Quorvane Technologies Inc.")
set(CPACK_PACKAGE_CONTACT "VUMO Client support <vumo-support@quorvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Messages from the maker of your computer")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vumo-client)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open opens the help links and message pages in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The VUMO Client shows driver and BIOS updates, support notices, offers and news for the products
you registered, filtered on your computer, and announces new ones in the tray.")
set(CPACK_STRIP_FILES ON)
include(CPack)
