# make install and the Debian packages. Both programs go to bin, the window
# to a directory of the package's own; the program looks for the window
# relative to its own directory, so an installed tree can be moved whole
# (DESTDIR, another prefix) and still find it.
include(GNUInstallDirs)

set(CRLOCUS_WINDOW_DIR lib/crlocus)
file(RELATIVE_PATH window_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${CRLOCUS_WINDOW_DIR}")
target_compile_definitions(crl_graph PRIVATE
  CRLOCUS_INSTALLED_WINDOW_PLACE="${window_from_bin}/")

option(CRLOCUS_DEBIAN "Install as a Debian package wants it: manual pages and changelog compressed" OFF)

set(CRLOCUS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/crlocus)
set(CRLOCUS_MANUALS docs/man/crlocus.1 docs/man/crlocus-table.1)

install(TARGETS crlocus crlocus-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT program)
install(FILES README.md packaging/copyright DESTINATION ${CRLOCUS_DOC_DIR} COMPONENT program)
# The README's pictures, where its links point.
install(DIRECTORY docs/pictures DESTINATION ${CRLOCUS_DOC_DIR}/docs COMPONENT program)
if(TARGET crlocus-window)
  # Whatever kind of target the window is, it goes to the same place.
  install(TARGETS crlocus-window DESTINATION ${CRLOCUS_WINDOW_DIR} COMPONENT window)
endif()

if(NOT CRLOCUS_DEBIAN)
  install(FILES ${CRLOCUS_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  return()
endif()

# Debian wants manual pages and changelogs compressed, without a time stamp
# in the gzip header so that the packages build the same twice.
set(compressed)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
function(crlocus_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(manual ${CRLOCUS_MANUALS})
  get_filename_component(name ${manual} NAME)
  crlocus_gzip(${manual} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT program)
endforeach()
# The changelog's latest entry names the version being packaged.
set(CRLOCUS_DEBIAN_REVISION 1)
set(CRLOCUS_DEBIAN_VERSION ${PROJECT_VERSION}-${CRLOCUS_DEBIAN_REVISION})
file(STRINGS packaging/changelog.Debian latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^crlocus \\(${CRLOCUS_DEBIAN_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.Debian has no entry for ${CRLOCUS_DEBIAN_VERSION} on top")
endif()
crlocus_gzip(packaging/changelog.Debian ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(crlocus_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CRLOCUS_DOC_DIR}
        COMPONENT program)
if(TARGET crlocus-window)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/crlocus-window COMPONENT window)
endif()

include(cmake/package.cmake)
