# Installation layout and the Debian package (CPack DEB) of Velmora.
# Included at the end of the top-level CMakeLists.txt, after every target is defined.

include(GNUInstallDirs)

# The two programs; each rule exists only when its target is part of this build.
if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET velmora-cli)
  install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Desktop integration: launcher, AppStream metadata, the icon at every rendered size plus the scalable one.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.velmora.Velmora.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/velmora.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The user guide and the sample record file it refers to.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora/examples)
# The embedded bank directory's licence (MIT) travels with the programs.
install(FILES ${PROJECT_SOURCE_DIR}/resources/bank/LICENSE.zengin-code DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# Debian package: velmora_1.0.0.0_<arch>.deb, installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Zengin direct-debit record files")
set(CPACK_PACKAGE_CONTACT "Velmora developers <dev@velmora.io>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers <dev@velmora.io>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary on the first line and indents these lines itself; an empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora opens, edits and saves the fixed-length record files of the Japanese
bankers' association (Zengin) direct-debit format: 120-character records in
code page 932 (Shift_JIS), one header record, the data records, a trailer
record and an end record, each shown in its own grid.

Typed values are brought into each field's fixed form: numbers are filled
with zeros on the left, names are turned into half-width katakana. The
package also holds velmora-cli, which checks, normalises, converts and dumps
record files from the command line.")
# The C and C++ run time as dpkg-shlibdeps reports them for the two programs; Qt 6.4 with the platform
# plugins and the SVG plugin that draws the icons; the Japanese gothic font whose 6/12-pixel glyph widths
# the grid column widths assume.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6svg6 (>= 6.4), qt6-qpa-plugins (>= 6.4), fonts-ipafont-gothic")

# Japanese texts for the standard dialogs' buttons and the file dialog.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
