# "cmake --install" and the Debian package: the layout of an installed desktop program. Programs
# in bin/, the read-only program files in share/rulmo/, where the program finds them from its own
# folder (bin/../share/rulmo); the desktop entry, icons, AppStream metadata and manual pages where
# desktops and man look for them. No database and no settings are installed: an installed program
# keeps each user's data in that user's own folders and makes it at the first start, so that an
# install or an upgrade never touches it.
include(GNUInstallDirs)

set(rulmo_share ${CMAKE_INSTALL_DATADIR}/rulmo)

install(TARGETS rulmo dsnsetup rulmo-sql rulmo-dbf rulmo-report rulmo-data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# rulmo-report runs it for the printed report; no one else does.
install(TARGETS rulmo-report-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/rulmo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/images ${CMAKE_SOURCE_DIR}/assets/help ${CMAKE_SOURCE_DIR}/assets/reports
        DESTINATION ${rulmo_share})
install(FILES ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn DESTINATION ${rulmo_share})

install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/${RULMO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/${RULMO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/rulmo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${RULMO_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/rulmo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${RULMO_APP_ID}.svg)
# Manual pages and the change log go compressed, as Debian's policy asks (gzip -9n); the
# copyright file is in Debian's machine-readable form and refers to the licence texts that every
# Debian system has in /usr/share/common-licenses.
set(rulmo_compressed)
foreach(page rulmo dsnsetup rulmo-sql rulmo-dbf rulmo-report rulmo-data)
  list(APPEND rulmo_compressed assets/man/${page}.1)
endforeach()
list(APPEND rulmo_compressed assets/package/changelog)
set(rulmo_docs ${CMAKE_BINARY_DIR}/package-docs)
set(rulmo_gz)
foreach(source ${rulmo_compressed})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${rulmo_docs}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${rulmo_docs}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${source} -DOUTPUT=${rulmo_docs}/${name}.gz
                             -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
                     DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
                     COMMENT "Compressing ${source}" VERBATIM)
  list(APPEND rulmo_gz ${rulmo_docs}/${name}.gz)
endforeach()
add_custom_target(package-docs ALL DEPENDS ${rulmo_gz})
foreach(page rulmo dsnsetup rulmo-sql rulmo-dbf rulmo-report rulmo-data)
  install(FILES ${rulmo_docs}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${rulmo_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/assets/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB (from the build folder): rulmo_<version>_<arch>.deb for /usr. The libraries it
# needs (Qt, SQLite, libzip) are found by dpkg-shlibdeps; Qt's platform plugins, translations and a Cyrillic font for
# the printed report are named here, as no library dependency pulls them in.
set(CPACK_PACKAGE_NAME rulmo)
set(CPACK_PACKAGE_VENDOR "The rulmo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the running costs of private vehicles")
# The long description: lines of at most 80 characters, as Debian's tools show it.
set(CPACK_PACKAGE_DESCRIPTION
    "rulmo keeps fuel fill-ups, odometer readings, purchases and services, the\n"
    "places where money went and maintenance jobs of private vehicles, and computes\n"
    "a summary report, a printed report and monthly bar charts for a chosen period\n"
    "and vehicle. Its interface is Russian.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The rulmo developers <rulmo@users.noreply.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
