# What installs Cestovo as a terminal tool beside the binary: its man page, made from
# dist/cestovo.1.scd by scdoc, and its desktop entry; and the Debian package that holds them
# (`cpack -G DEB` in a build folder, or `make deb`).
include(GNUInstallDirs)

find_program(CESTOVO_SCDOC scdoc)
find_program(CESTOVO_GZIP gzip)
set(CESTOVO_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/dist/cestovo.1)
if(CESTOVO_SCDOC AND CESTOVO_GZIP)
    add_custom_command(
        OUTPUT ${CESTOVO_MAN_PAGE} ${CESTOVO_MAN_PAGE}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/dist
        COMMAND ${CESTOVO_SCDOC} < ${PROJECT_SOURCE_DIR}/dist/cestovo.1.scd > ${CESTOVO_MAN_PAGE}
        # -n: no name or time in the archive, so that two builds make the same package.
        COMMAND ${CESTOVO_GZIP} -9nc ${CESTOVO_MAN_PAGE} > ${CESTOVO_MAN_PAGE}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/dist/cestovo.1.scd
        COMMENT "Making the man page cestovo(1)"
        VERBATIM)
    add_custom_target(manpage ALL DEPENDS ${CESTOVO_MAN_PAGE} ${CESTOVO_MAN_PAGE}.gz)
    install(FILES ${CESTOVO_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    # `make run` needs no man page and installs no scdoc, so configuring only notes it; an
    # install, which would lack the page, says so.
    set(CESTOVO_NO_MAN_PAGE "scdoc or gzip not found: the man page is neither made nor installed "
                            "(scripts/install-deps.sh test installs scdoc)")
    string(REPLACE ";" "" CESTOVO_NO_MAN_PAGE "${CESTOVO_NO_MAN_PAGE}")
    message(STATUS "${CESTOVO_NO_MAN_PAGE}")
    install(CODE "message(WARNING \"${CESTOVO_NO_MAN_PAGE}\")")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/dist/cestovo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME cestovo)
set(CPACK_PACKAGE_VENDOR "Cestovo")
set(CPACK_PACKAGE_CONTACT "Cestovo developers <cestovo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shopping list for the terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "Cestovo keeps one shopping list: products with a name, a quantity, a unit price and a\n"
    "bought mark, with the overall cost and the share bought always in view. Every change is\n"
    "stored at once. It runs in a terminal, with the keyboard or the mouse.")
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # cestovo_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries that the binary links (ncurses above all), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
