# Where `cmake --install` puts the program and its desktop integration, and the Debian package
# that `cpack -G DEB` makes of them.
include(GNUInstallDirs)

install(TARGETS fm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/fm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/fm.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/fm.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    RENAME invalid.fm.FM.metainfo.xml)
install(FILES data/fm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME fm)
set(CPACK_PACKAGE_VENDOR "FM developers")
set(CPACK_PACKAGE_CONTACT "FM developers <developers@fm.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front panel for an FM tuner board on the parallel port")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the binary links, as dpkg-shlibdeps finds them; the xcb platform plugin comes
# with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
