# Installing the launcher on a Linux desktop and its Debian package.
#
# `cmake --install` puts the executable in bin/ as velmora-launcher, its menu
# entry in share/applications/, its icon in the hicolor theme, and the
# window icon where the launcher looks for its resources when they are not
# beside the executable (share/velmora/). `cpack -G DEB` (or the target
# `package`) builds velmora-launcher_<version>_<arch>.deb from the same rules.
include(GNUInstallDirs)

install(PROGRAMS $<TARGET_FILE:Velmora_Launcher>
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME velmora-launcher)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/velmora-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/app_icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME velmora-launcher.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/app_icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-launcher)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <destek@velmora.com.tr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Launcher of the Kestrava map mod for The Bus")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds The Bus in the player's Steam (native, Flatpak or Snap client, Steam Deck),\n"
    "prepares its mods folder, shows the player's mods, the mod store and the patch\n"
    "notes, and starts the game through Steam. Turkish interface.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY velmora-launcher)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_SITE_URL}")
# The libraries the executable links (Tk, Tcl, OpenSSL's libcrypto,
# libsodium, fontconfig, X11) are found by dpkg-shlibdeps. Declared by hand:
# libcurl, which the launcher loads by name (libcurl.so.4) at its first
# request; the two fonts its text and emoji fall back to; and xdg-open, which
# opens web pages and hands the Steam address to the desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, fonts-dejavu-core, fonts-noto-color-emoji, xdg-utils")
include(CPack)
