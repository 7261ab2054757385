# Where `cmake --install` puts the program and its desktop integration, as they are, for a build
# from source; debian/rules adds what a Debian package does to them (compressing, stripping).
include(GNUInstallDirs)

# The program's installed name, which the package and the data files take as theirs.
get_target_property(FM_INSTALLED_NAME fm OUTPUT_NAME)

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
# Where the program looks for it (port/CMakeLists.txt).
install(TARGETS fm_keeper RUNTIME DESTINATION ${FM_KEEPER_FOLDER})
install(FILES data/${FM_INSTALLED_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${FM_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# AppStream finds the metainfo by the component's ID, which the file's <id> gives.
install(
    FILES data/${FM_INSTALLED_NAME}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    RENAME invalid.fm.${FM_INSTALLED_NAME}.metainfo.xml)
install(FILES data/${FM_INSTALLED_NAME}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Not CMAKE_INSTALL_LIBDIR, which is the multiarch folder on Debian: systemd-modules-load reads
# lib/modules-load.d under /usr and /usr/local.
install(
    FILES data/modules-load.conf
    DESTINATION lib/modules-load.d
    RENAME ${FM_INSTALLED_NAME}.conf)
# Under the package's name, as Debian wants, not the CMake project's, which CMAKE_INSTALL_DOCDIR
# takes. The Debian package's changelog and copyright are the program's own: it is made here.
install(FILES debian/copyright debian/changelog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${FM_INSTALLED_NAME})
# The alarm clock's systemd units and a remote control's irexec keys, as the README shows them.
install(FILES docs/remote/fm-alarm.service docs/remote/fm-alarm.timer docs/remote/lircrc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${FM_INSTALLED_NAME}/examples)
