# The Debian packages, built by CPack from the install rules above: the
# terminal program alone, and the desktop window, which alone needs SDL2.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME crlocus)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "crlocus maintainers <maintainers@users.noreply.c-seed-a9b108b8.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
if(TARGET crlocus-window)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CRLOCUS_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends of each package are what dpkg-shlibdeps finds its binaries
# link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME crlocus)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS crlocus-window)
# Each description's first line is its package's summary.
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "locus of a CR high-pass in the complex plane
crlocus asks on the terminal for a frequency range and draws the frequency
characteristic of a first-order CR high-pass (1 kOhm, 1 uF) over it: 500
points in the complex plane, shown as real pixels where the terminal speaks
the kitty graphics protocol or sixel, or as braille cells in any terminal.
crlocus-table prints the same 500 points as numbers.
.
The desktop window is in the crlocus-window package.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME crlocus-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION science)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "crlocus (= ${CRLOCUS_DEBIAN_VERSION})")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "desktop window for crlocus
crlocus draws the locus of a CR high-pass in the complex plane. This package
adds the desktop window (SDL2) that it uses when a display server is
reachable and the terminal shows no pixels.")

include(CPack)
