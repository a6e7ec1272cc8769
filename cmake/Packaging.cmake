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

# Debian ships manual pages and changelogs compressed; -n keeps the files' bytes free of the
# build's date.
find_program(GZIP_PROGRAM gzip REQUIRED)

# kornexa_manual_page(SOURCE PAGE [LANGUAGE]): installs the manual page SOURCE (a path relative to
# the calling folder) as section 1's PAGE, under share/man/LANGUAGE when a language is given.
function(kornexa_manual_page source page)
  set(language "${ARGN}")
  set(folder "share/man/man1")
  if(language)
    set(folder "share/man/${language}/man1")
  endif()
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/man/${folder}/${page}.1.gz")
  get_filename_component(compressed_dir "${compressed}" DIRECTORY)
  file(MAKE_DIRECTORY "${compressed_dir}")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND "${GZIP_PROGRAM}" -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/${source}" > "${compressed}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "kornexa_man_${page}_${language}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")
  install(FILES "${compressed}" DESTINATION "${folder}")
endfunction()

# The package's documentation folder: the machine-readable copyright file and, as a native package
# has, the Debian changelog.
set(kornexa_changelog "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${kornexa_changelog}"
  COMMAND "${GZIP_PROGRAM}" -9 -n -c "${kornexa_packaging_dir}/changelog" > "${kornexa_changelog}"
  DEPENDS "${kornexa_packaging_dir}/changelog"
  VERBATIM)
add_custom_target(kornexa_changelog ALL DEPENDS "${kornexa_changelog}")
install(FILES "${kornexa_packaging_dir}/copyright" "${kornexa_changelog}" DESTINATION share/doc/kornexa)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kornexa)
set(CPACK_PACKAGE_VENDOR "Velora")
set(CPACK_PACKAGE_CONTACT "Velora <soporte@velora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "connection maintenance utility of the Velora suite")
# The extended description, after the summary CPack puts first: one line of the control file each,
# within Debian's 80 columns with the leading space.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "One small dialog that registers, edits or deletes a named database"
  "connection of the Velora business suite in the suite's shared XML settings"
  "file, and ends with an exit code that tells the suite's launcher what was"
  "done. kornexa-admin does the same from the command line and from scripts."
  "The connections live in /var/lib/Velora, which members of the group velora"
  "may change.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The linked libraries come from dpkg-shlibdeps; what is loaded at run time without being linked
# is named here: Qt's X11 platform plugin, libsmbclient and libavahi-client3 (the network walk
# opens them by name), libfbclient2 (opened by the first database call) and groupadd for the
# settings folder's group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsmbclient, libavahi-client3, libfbclient2, passwd")
# The dialog's font; the help viewer for the help file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${kornexa_packaging_dir}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
