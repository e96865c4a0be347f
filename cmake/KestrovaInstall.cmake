# Installing Kestrova on Linux as a desktop program (cmake --install, DESTDIR and
# CMAKE_INSTALL_PREFIX honoured): the program and the meter simulator in bin/, the desktop entry,
# the AppStream metainfo, the icon in the hicolor theme, the guide and the licence; and the
# Debian package CPack makes of the same (scripts/build-deb.sh).
include(GNUInstallDirs)

set(KESTROVA_APP_ID io.github.kestrova.Kestrova)
set(linux ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS kestrova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:meter-sim> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME kestrova-meter-sim)
# Installed under another name, the simulator is stripped here (cmake --install --strip, CPack).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestrova-meter-sim\")
  endif()")
install(FILES ${linux}/${KESTROVA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux}/${KESTROVA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${KESTROVA_ICON_SOURCE} DESTINATION ${hicolor}/scalable/apps
        RENAME ${KESTROVA_APP_ID}.svg)
foreach(size ${KESTROVA_ICON_SIZES})
  install(FILES ${KESTROVA_ICON_DIR}/kestrova-${size}.png DESTINATION ${hicolor}/${size}x${size}/apps
          RENAME ${KESTROVA_APP_ID}.png)
endforeach()

# The guide, the licence (also as Debian's copyright file) and the changelog, compressed as
# Debian keeps it.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
install(FILES ${PROJECT_SOURCE_DIR}/docs/GUIDE.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${linux}/copyright DESTINATION ${docdir})
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 --no-name --stdout ${linux}/changelog > ${changelog}
  DEPENDS ${linux}/changelog VERBATIM)
add_custom_target(kestrova_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrova developers")
set(CPACK_PACKAGE_CONTACT "The Kestrova developers <kestrova@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reads an RF power meter and publishes its level")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova reads the counts of a digital RF power meter over a serial line,\n\
converts them into dBm with the calibration of the chosen frequency range,\n\
shows the level and publishes it for a companion plotting program, to a CSV\n\
recording, a live trend and an MQTT broker. It keeps a quick two-point and a\n\
full 94-point calibration for each range.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/kestrova/kestrova)
# dpkg-shlibdeps names the libraries' packages, so that apt installs what it needs; the X11
# platform plugin Qt loads at run time comes with libqt6gui6 (scripts/test-deb.sh checks it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MQTT over TLS without a CA file of its own verifies the broker against the system's
# certificates in /etc/ssl/certs, which a minimal system lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
