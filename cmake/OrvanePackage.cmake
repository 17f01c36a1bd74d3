# The Debian package of the application: `cpack -G DEB` in the build folder
# packages what `cmake --install` puts in place (the program, its desktop
# entry with the "orvane:" scheme handler, its icon and its autostart entry)
# and declares what it needs at run time: the shared libraries it links, as
# dpkg-shlibdeps finds them, and the QML modules and media plugins it loads.
#
# Packaging takes the program as the build left it: installing builds
# nothing (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY), so a package is made in
# seconds from a finished build.
set(ORVANE_PACKAGE_MAINTAINER "Orvane <support@orvane.example>" CACHE STRING "Maintainer of the Debian package")

set(package_docs "${CMAKE_BINARY_DIR}/package")
file(MAKE_DIRECTORY "${package_docs}")
# A native package's changelog, compressed as Debian policy asks (no name or
# time in the gzip header, so the package is reproducible).
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${package_docs}/changelog"
  "orvane (${ORVANE_SHORT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${ORVANE_SHORT_VERSION}.\n\n"
  " -- ${ORVANE_PACKAGE_MAINTAINER}  ${package_date}\n")
execute_process(COMMAND gzip -9nf "${package_docs}/changelog" RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package changelog")
endif()
# /etc files are the administrator's to change: dpkg keeps their edits.
file(WRITE "${package_docs}/conffiles" "/etc/xdg/autostart/orvane.desktop\n")

install(FILES "${package_docs}/changelog.gz" packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# lintian takes the FFmpeg library shipped beside the program for a copy linked in.
install(FILES packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orvane
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION "${ORVANE_SHORT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.example/")
# The summary, then the long description; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "records meetings and turns them into notes
Orvane records a meeting from the microphone and the computer's own sound,
sends the recording to the Orvane service and shows the notes and the
transcript the service makes of it. It lives in the system tray.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time rather than links: the QML modules of
# its views (the file dialogs Qt draws itself list folders through
# Qt.labs.folderlistmodel), the platform and image plugins, and the media
# plugins that play recordings back.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, \
qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qtmultimedia, \
qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qt6-qpa-plugins, libqt6svg6, \
gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${package_docs}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
