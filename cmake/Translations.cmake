# Translations: gettext with the English texts as message ids.
# - po/vumo-client.pot (in the build tree) is made by xgettext from the string table, the desktop
#   entry, the AppStream metadata and the programs' help texts (the calls of Translate), at every
#   build where one of them changed;
# - each language listed in po/LINGUAS has po/<lang>.po, compiled with every check msgfmt has
#   (printf conversions and menu mnemonics included) to bin/locale/<lang>/LC_MESSAGES/;
# - the desktop entry and the metadata get their translations merged in by msgfmt.
find_program(VUMO_XGETTEXT xgettext REQUIRED)
find_program(VUMO_MSGFMT msgfmt REQUIRED)

set(vumo_po ${PROJECT_SOURCE_DIR}/po)
set(vumo_desktop_in ${PROJECT_SOURCE_DIR}/resources/desktop)
set(VUMO_POT ${CMAKE_BINARY_DIR}/po/vumo-client.pot)
set(VUMO_TRANSLATED_DESKTOP ${CMAKE_BINARY_DIR}/desktop)
file(STRINGS ${vumo_po}/LINGUAS vumo_languages REGEX "^[a-zA-Z_@]+$")

add_custom_command(OUTPUT ${VUMO_POT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
  COMMAND ${VUMO_XGETTEXT} --from-code=UTF-8 --language=C --keyword= --keyword=STRING_ENTRY:3
          --flag=STRING_ENTRY:3:c-format --add-comments --sort-by-file --package-name=vumo-client
          --package-version=${PROJECT_VERSION} --msgid-bugs-address=vumo-support@quorvane.com
          -o ${VUMO_POT} resources/string_table.def
  COMMAND ${VUMO_XGETTEXT} --join-existing --from-code=UTF-8 -o ${VUMO_POT}
          resources/desktop/com.quorvane.VumoClient.desktop
          resources/desktop/com.quorvane.VumoClient.metainfo.xml
  COMMAND ${VUMO_XGETTEXT} --join-existing --from-code=UTF-8 --language=C++ --keyword=
          --keyword=Translate --add-comments --sort-by-file -o ${VUMO_POT}
          src/app/command_line.cpp src/launcher/launcher_strings.cpp
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/string_table.def
          ${vumo_desktop_in}/com.quorvane.VumoClient.desktop
          ${vumo_desktop_in}/com.quorvane.VumoClient.metainfo.xml
          ${PROJECT_SOURCE_DIR}/src/app/command_line.cpp
          ${PROJECT_SOURCE_DIR}/src/launcher/launcher_strings.cpp
  COMMENT "Extracting the translatable texts" VERBATIM)

set(vumo_catalogues "")
set(vumo_po_files "")
foreach(language IN LISTS vumo_languages)
  set(mo ${VUMO_BIN_DIR}/locale/${language}/LC_MESSAGES/vumo-client.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VUMO_BIN_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${VUMO_MSGFMT} --check --check-accelerators=& -o ${mo} ${vumo_po}/${language}.po
    DEPENDS ${vumo_po}/${language}.po
    COMMENT "Compiling the ${language} translation" VERBATIM)
  list(APPEND vumo_catalogues ${mo})
  list(APPEND vumo_po_files ${vumo_po}/${language}.po)
endforeach()

set(vumo_desktop_out ${VUMO_TRANSLATED_DESKTOP}/com.quorvane.VumoClient.desktop)
set(vumo_metainfo_out ${VUMO_TRANSLATED_DESKTOP}/com.quorvane.VumoClient.metainfo.xml)
add_custom_command(OUTPUT ${vumo_desktop_out} ${vumo_metainfo_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VUMO_TRANSLATED_DESKTOP}
  COMMAND ${VUMO_MSGFMT} --desktop -d ${vumo_po}
          --template=${vumo_desktop_in}/com.quorvane.VumoClient.desktop -o ${vumo_desktop_out}
  COMMAND ${VUMO_MSGFMT} --xml -d ${vumo_po}
          --template=${vumo_desktop_in}/com.quorvane.VumoClient.metainfo.xml -o ${vumo_metainfo_out}
  DEPENDS ${vumo_po_files} ${vumo_po}/LINGUAS ${vumo_desktop_in}/com.quorvane.VumoClient.desktop
          ${vumo_desktop_in}/com.quorvane.VumoClient.metainfo.xml
  COMMENT "Translating the desktop entry and the AppStream metadata" VERBATIM)

add_custom_target(translations ALL DEPENDS ${VUMO_POT} ${vumo_catalogues} ${vumo_desktop_out}
                                           ${vumo_metainfo_out})
