# Where `cmake --install` puts the program and its desktop integration, and the Debian package
# that `cpack -G DEB` makes of them.
include(GNUInstallDirs)

# The program's installed name, which the package and the data files take as theirs.
get_target_property(FM_INSTALLED_NAME fm OUTPUT_NAME)

# Debian wants the man page and the changelog compressed with gzip -9, and two builds of one
# commit to give the same bytes: -n keeps the file's name and time out of the gzip header.
set(FM_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/compressed)
set(FM_COMPRESSED)
foreach(file IN ITEMS ${FM_INSTALLED_NAME}.1 changelog)
    add_custom_command(
        OUTPUT ${FM_COMPRESSED_DIR}/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/${file}
                ${FM_COMPRESSED_DIR}/${file}
        COMMAND gzip -9nf ${FM_COMPRESSED_DIR}/${file}
        DEPENDS ${PROJECT_SOURCE_DIR}/data/${file}
        VERBATIM)
    list(APPEND FM_COMPRESSED ${FM_COMPRESSED_DIR}/${file}.gz)
endforeach()
add_custom_target(fm_compressed_docs ALL DEPENDS ${FM_COMPRESSED})

# The sizes that desktops look an application's icon up in, drawn from the SVG at build time,
# so that none of them can fall behind it.
find_program(FM_RSVG_CONVERT rsvg-convert REQUIRED)
set(FM_ICON_SVG ${PROJECT_SOURCE_DIR}/data/${FM_INSTALLED_NAME}.svg)
set(FM_ICONS)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    set(folder ${PROJECT_BINARY_DIR}/icons/${size}x${size})
    add_custom_command(
        OUTPUT ${folder}/${FM_INSTALLED_NAME}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${FM_RSVG_CONVERT} --width=${size} --height=${size}
                --output=${folder}/${FM_INSTALLED_NAME}.png ${FM_ICON_SVG}
        DEPENDS ${FM_ICON_SVG}
        VERBATIM)
    list(APPEND FM_ICONS ${folder}/${FM_INSTALLED_NAME}.png)
    install(FILES ${folder}/${FM_INSTALLED_NAME}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(fm_icons ALL DEPENDS ${FM_ICONS})

install(TARGETS fm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, `cmake --install --strip`) also drops what Debian's dh_strip drops:
# the compilers' .comment section and a bare .note section.
install(
    CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${FM_INSTALLED_NAME}\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
")
install(FILES data/${FM_INSTALLED_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${FM_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# AppStream finds the metainfo by the component's ID, which the file's <id> gives.
install(
    FILES data/${FM_INSTALLED_NAME}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    RENAME invalid.fm.${FM_INSTALLED_NAME}.metainfo.xml)
install(FILES ${FM_COMPRESSED_DIR}/${FM_INSTALLED_NAME}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Not CMAKE_INSTALL_LIBDIR, which is the multiarch folder on Debian: systemd-modules-load reads
# lib/modules-load.d under /usr and /usr/local.
install(
    FILES data/modules-load.conf
    DESTINATION lib/modules-load.d
    RENAME ${FM_INSTALLED_NAME}.conf)
# Under the package's name, as Debian wants, not the CMake project's, which CMAKE_INSTALL_DOCDIR
# takes.
install(FILES data/copyright ${FM_COMPRESSED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${FM_INSTALLED_NAME})
# The alarm clock's systemd units and a remote control's irexec keys, as the README shows them.
install(FILES docs/remote/fm-alarm.service docs/remote/fm-alarm.timer docs/remote/lircrc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${FM_INSTALLED_NAME}/examples)

set(CPACK_PACKAGE_NAME ${FM_INSTALLED_NAME})
set(CPACK_PACKAGE_VENDOR "FM developers")
set(CPACK_PACKAGE_CONTACT "FM developers <developers@fm.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front panel for an FM tuner board on the parallel port")
# Debian shows these lines as they are, so they are wrapped here; an empty line parts paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    [[
FM is the desktop front panel of a home-built FM tuner board that hangs on the
PC's first parallel port. A slider tunes the board over the 99 to 108 MHz
scale, a button switches it on and off, and nine preset buttons recall stored
stations.

It reaches the board through the kernel's ppdev driver, or through direct port
I/O when run as root. Without a parallel port it runs on a simulated board that
records every register access in a journal, so it works on any machine.

The command is fmpanel; the desktop's menu lists it as FM.
]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the binary links, as dpkg-shlibdeps finds them; the xcb platform plugin comes
# with libqt6gui6. The window's icon is drawn when the panel is built, so Qt's SVG plugins are
# needed there only. Wayland's platform plugin is loaded, not linked: without it a session that
# has Wayland and no X display cannot show the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
