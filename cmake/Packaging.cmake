# Installation layout and the Debian package.
#
# The program loads VlrRes.rcc and the help file Velora.chm from its own folder, so the three live
# together in a private folder and the command on the PATH is a symbolic link to the program (Qt
# reads the program's folder through /proc/self/exe, which resolves the link).
set(KORNEXA_INSTALL_PROGRAM_DIR "lib/kornexa")

set(kornexa_packaging_dir "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(kornexa_command_link "${CMAKE_CURRENT_BINARY_DIR}/packaging/kornexa")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packaging")
file(CREATE_LINK "../${KORNEXA_INSTALL_PROGRAM_DIR}/Kornexa" "${kornexa_command_link}" SYMBOLIC)
install(FILES "${kornexa_command_link}" DESTINATION bin)
install(FILES "${kornexa_packaging_dir}/kornexa.desktop" DESTINATION share/applications)
install(FILES "${kornexa_packaging_dir}/kornexa.svg" DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kornexa)
set(CPACK_PACKAGE_VENDOR "Velora")
set(CPACK_PACKAGE_CONTACT "Velora <soporte@velora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Connection maintenance utility of the Velora suite")
set(CPACK_PACKAGE_DESCRIPTION
    "One small dialog that registers, edits or deletes a named database connection of the Velora suite in its shared XML settings file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The linked libraries come from dpkg-shlibdeps; what is loaded at run time without being linked
# is named here: Qt's X11 platform plugin, libsmbclient (the network walk opens it by name) and
# groupadd for the settings folder's group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsmbclient, passwd")
# The dialog's font; the help viewer for the help file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${kornexa_packaging_dir}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
