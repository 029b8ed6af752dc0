# Installation as a Linux desktop application, and the Debian package (`cpack -G DEB` in the build directory).
include(GNUInstallDirs)

# The App library is ours alone, so it goes in a directory of its own rather than among the system's libraries;
# the program finds it relative to itself wherever the tree is installed.
set(tavrin_private_libdir lib/tavrin)
set_target_properties(tavrin PROPERTIES INSTALL_RPATH "$ORIGIN/../${tavrin_private_libdir}")
install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS App LIBRARY DESTINATION ${tavrin_private_libdir})
install(FILES tavrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES io.github.tavrin.Tavrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrin)

# The man page, built from its scdoc source when scdoc is there (scripts/install_deps.sh installs it).
find_program(SCDOC scdoc)
if(SCDOC)
    set(tavrin_man_source ${PROJECT_SOURCE_DIR}/docs/tavrin.1.scd)
    set(tavrin_man_page ${CMAKE_CURRENT_BINARY_DIR}/tavrin.1)
    add_custom_command(OUTPUT ${tavrin_man_page}
        COMMAND sh -c "\"${SCDOC}\" < \"${tavrin_man_source}\" > \"${tavrin_man_page}\""
        DEPENDS ${tavrin_man_source}
        COMMENT "Building the man page"
        VERBATIM)
    add_custom_target(tavrin_man_page ALL DEPENDS ${tavrin_man_page})
    install(FILES ${tavrin_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "scdoc is not installed: the man page is not built")
endif()
foreach(size IN LISTS tavrin_icon_sizes)
    install(FILES icons/tavrin-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tavrin.png)
endforeach()

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR Tavrin)
set(CPACK_PACKAGE_CONTACT "Tavrin developers <tavrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chat and file transfer between computers on a local network")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src)
# Loaded at run time by the QML engine and Qt's plug-ins (QML modules, the SVG icon reader, fonts), so dpkg-shlibdeps
# cannot see them; without them the screens fail to load, icons stay blank or the text falls back to another typeface.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, \
qml6-module-qtquick-window, qml6-module-qtqml-workerscript, libqt6svg6, fonts-inter, fonts-noto-color-emoji")
# Peers announced over DNS-SD are found only with a running avahi-daemon; the UDP beacons work without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS avahi-daemon)
include(CPack)

# macOS: planned, NOT built on the Linux CI. A sandboxed x86-64 bundle for macOS 10.14 or later (configure with
# -DCMAKE_OSX_DEPLOYMENT_TARGET=10.14 -DCMAKE_OSX_ARCHITECTURES=x86_64) carrying the App library in
# Contents/Frameworks, signed with the entitlements in macos/tavrin.entitlements.
if(APPLE)
    set(tavrin_entitlements ${CMAKE_CURRENT_SOURCE_DIR}/macos/tavrin.entitlements)
    set_target_properties(tavrin PROPERTIES
        MACOSX_BUNDLE ON
        MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_SOURCE_DIR}/macos/Info.plist.in
        MACOSX_BUNDLE_BUNDLE_NAME Tavrin
        MACOSX_BUNDLE_GUI_IDENTIFIER org.tavrin.Tavrin
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
        MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
        BUILD_RPATH "@executable_path/../Frameworks"
        INSTALL_RPATH "@executable_path/../Frameworks"
        XCODE_ATTRIBUTE_CODE_SIGN_ENTITLEMENTS ${tavrin_entitlements}
        XCODE_ATTRIBUTE_ENABLE_HARDENED_RUNTIME YES)
    add_custom_command(TARGET tavrin POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_BUNDLE_CONTENT_DIR:tavrin>/Frameworks
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:App> $<TARGET_BUNDLE_CONTENT_DIR:tavrin>/Frameworks/
        COMMAND codesign --force --deep --sign - --options runtime --entitlements ${tavrin_entitlements}
                $<TARGET_BUNDLE_DIR:tavrin>
        VERBATIM)
endif()
