# Installation: the programs and the files they expect beside them share one program folder
# (they find each other and messages/, kelv/ and branding.ini there); <prefix>/bin links to the
# programs. The desktop entry, icons, D-Bus service file, AppStream metadata and manual page go
# where the desktop looks for them. CPack turns the same rules into a Debian package.
include(GNUInstallDirs)
set(VUMO_PROGRAM_FOLDER lib/vumo-client)
set(VUMO_DOC_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/vumo-client)
set(VUMO_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/debian)
# Folders 0755 whatever the umask of the one installing, as Debian packages require.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs every file matching `glob` as <name>.gz (mode 0644) into `destination`, compressed
# with gzip -9n: best compression and no stored name or time, so the package is reproducible.
# The glob is evaluated when installing, so a file added later is picked up without configuring
# again; it must match at least one file.
function(vumo_install_gzipped glob destination)
  install(CODE "
    file(GLOB sources \"${glob}\")
    if(NOT sources)
      message(FATAL_ERROR \"nothing to install matches ${glob}\")
    endif()
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    file(MAKE_DIRECTORY \"\${folder}\")
    foreach(source IN LISTS sources)
      get_filename_component(name \"\${source}\" NAME)
      message(STATUS \"Installing: \${folder}/\${name}.gz\")
      execute_process(COMMAND gzip -9n -c \"\${source}\" OUTPUT_FILE \"\${folder}/\${name}.gz\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"gzip \${source}: \${failed}\")
      endif()
      file(CHMOD \"\${folder}/\${name}.gz\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()")
endfunction()

set(vumo_programs vumoScheduler vumoctl)
if(VUMO_BUILD_CLIENT)
  list(PREPEND vumo_programs vumoClient)
endif()
install(TARGETS ${vumo_programs} RUNTIME DESTINATION ${VUMO_PROGRAM_FOLDER})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/install/ DESTINATION ${VUMO_PROGRAM_FOLDER})
# The translations, in the folder "locale" beside the programs, where they look for them.
install(DIRECTORY ${VUMO_BIN_DIR}/locale DESTINATION ${VUMO_PROGRAM_FOLDER})
foreach(program IN LISTS vumo_programs)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${VUMO_PROGRAM_FOLDER}/${program}\" \"\${bin}/${program}\" SYMBOLIC)")
endforeach()

set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
if(VUMO_BUILD_CLIENT)
  install(FILES ${VUMO_TRANSLATED_DESKTOP}/com.quorvane.VumoClient.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop}/com.quorvane.VumoClient.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${desktop}/com.quorvane.VumoClient-symbolic.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
  # The desktop entry is D-Bus activatable: the session bus starts the client by this file (a
  # click on a notification after the client ended). Its Exec names the installed program, so
  # it is written when installing, once the prefix is known.
  install(CODE "
    set(VUMO_CLIENT_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vumoClient\")
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\")
    message(STATUS \"Installing: \${folder}/com.quorvane.VumoClient.service\")
    configure_file(\"${desktop}/com.quorvane.VumoClient.service.in\"
                   \"\${folder}/com.quorvane.VumoClient.service\" @ONLY)
    file(CHMOD \"\${folder}/com.quorvane.VumoClient.service\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
  install(FILES ${VUMO_TRANSLATED_DESKTOP}/com.quorvane.VumoClient.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
# Every manual page of section 1 there is, compressed as Debian policy asks.
vumo_install_gzipped(${PROJECT_SOURCE_DIR}/resources/man/*.1 ${CMAKE_INSTALL_MANDIR}/man1)

# The package's copyright statement, its changelog and the lintian findings it accepts (each
# with its reason in the file).
install(FILES ${VUMO_PACKAGING}/copyright DESTINATION ${VUMO_DOC_FOLDER})
vumo_install_gzipped(${VUMO_PACKAGING}/changelog.Debian ${VUMO_DOC_FOLDER})
install(FILES ${VUMO_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vumo-client)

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
# GIO's proxy resolvers (desktop settings, PAC scripts) and its network monitor's helpers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "glib-networking, libproxy1-plugin-webkit")
# Lines of the long description stay under 80 columns, as Debian policy asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The VUMO Client shows driver and BIOS updates, support notices, offers
and news for the products you registered, filtered on your computer, and
announces new ones in the tray.")
set(CPACK_STRIP_FILES ON)
include(CPack)
