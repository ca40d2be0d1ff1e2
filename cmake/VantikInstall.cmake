# VantikInstall.cmake: what `cmake --install` puts where, and the Debian
# package CPack makes of it.
#
#   bin/vantik                         the program, the platform and the host
#                                      in it (no run path)
#   lib/vantik/                        the control module VANTIK.DLL and the
#                                      window display vantik-window.so
#   share/man/man1/vantik.1.gz         made from the program's own --help
#   share/bash-completion/completions/vantik
#   share/doc/vantik/                  README, CHANGELOG, the examples and the
#                                      README's pictures (docs/lumaro.gif, docs/designer.png,
#                                      docs/corner_shop.png, docs/controls.png)
#
# The test modules are built into the same folder of the build tree but are
# never installed: only the targets named here are.
include_guard(GLOBAL)

if(NOT TARGET vantik)
  return()
endif()

# The program links no library of ours, so it has no run path (the
# dynamic linker would look for the C library in each of the run path's
# folders first); it finds the modules in its library folder from its own
# location. Nor does the window display, which binds its platform and host
# calls to the program's copy: its run path would only send the look for
# SDL2 through the library folder first.
set_target_properties(vantik vantik_window PROPERTIES INSTALL_RPATH "")

install(TARGETS vantik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The platform's and the host's shared libraries are the tests': the
# program holds both, and what it loads binds to its copy.
install(TARGETS vantik_window vantik_control
  LIBRARY DESTINATION ${VANTIK_INSTALL_LIBDIR}
  # The private libraries have no users but the program: no headers, no
  # development links.
  NAMELINK_SKIP)

# The manual page and the completion come from the program that was just
# built, so they say what it does.
find_program(HELP2MAN help2man REQUIRED)
set(vantik_generated ${CMAKE_BINARY_DIR}/share)
set(vantik_man ${vantik_generated}/vantik.1)
set(vantik_completion ${vantik_generated}/vantik.bash-completion)
add_custom_command(
  OUTPUT ${vantik_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vantik_generated}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vantik> -DHELP2MAN=${HELP2MAN}
          -DINCLUDE=${CMAKE_SOURCE_DIR}/docs/vantik.h2m -DOUT=${vantik_man}
          -P ${CMAKE_SOURCE_DIR}/cmake/VantikManPage.cmake
  DEPENDS vantik ${CMAKE_SOURCE_DIR}/docs/vantik.h2m ${CMAKE_SOURCE_DIR}/cmake/VantikManPage.cmake
  COMMENT "Writing the manual page from vantik --help"
  VERBATIM)
add_custom_command(
  OUTPUT ${vantik_completion}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vantik_generated}
  COMMAND $<TARGET_FILE:vantik> --bash-completion > ${vantik_completion}
  DEPENDS vantik
  COMMENT "Writing the bash completion from the program's options"
  VERBATIM)
# Compressed, as manual pages are installed; -n keeps the file the same from
# build to build.
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${vantik_man}.gz
  COMMAND ${GZIP} -9nkf ${vantik_man}
  DEPENDS ${vantik_man}
  VERBATIM)
add_custom_target(vantik_docs ALL DEPENDS ${vantik_man}.gz ${vantik_completion})

install(FILES ${vantik_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vantik_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vantik)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The README's picture, where its relative link finds it in the installed copy.
install(FILES ${CMAKE_SOURCE_DIR}/docs/lumaro.gif ${CMAKE_SOURCE_DIR}/docs/designer.png
              ${CMAKE_SOURCE_DIR}/docs/corner_shop.png ${CMAKE_SOURCE_DIR}/docs/controls.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# ---- The Debian package: cpack -G DEB in the build folder -------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vantik developers <vantik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scrolling LED sign control, shown in a terminal or a window or recorded to images")
# CPack puts the summary above this as the description's first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The Lumaro LED sign control and the vantik program that runs a form holding it.\n"
  "vantik shows the sign live in a terminal (24-bit colour half blocks) or a\n"
  "desktop window, records it to an animated GIF or numbered PNG/BMP images,\n"
  "saves forms with the sign's properties, serves it over HTTP with a page and an\n"
  "API, and lists the control module's facts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vantik_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, not linked (the font libraries when text is first
# drawn, the font through fontconfig, the broker's library when --mqtt
# starts, the image libraries when a picture is first written or read): no
# library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfreetype6, libfontconfig1, fonts-dejavu-core, libmosquitto1, libgif7, libpng16-16, zlib1g")
# The installed completion does nothing without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
# CPack gives any package with a shared object under usr/lib/* a postinst
# and a postrm that run ldconfig. Ours are modules the program opens from
# its library folder by their paths, so the call does nothing for them,
# and the postrm would keep the package in dpkg's database ("rc") after a
# removal until it is purged. The script takes both out of the finished package.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/VantikDebNoScripts.cmake)
set(CPACK_STRIP_FILES ON)
include(CPack)
