# The Debian package: `cpack -G DEB` in the build folder, or ./dev.sh package.
# It holds what `cmake --install` puts in place, under /usr: the program and
# its files in /usr/lib/vintra (the program reads them beside its
# executable), the /usr/bin/vintra link, the desktop entry, the icon and the
# template kit's headers; plus the documents Debian asks of every package.

set(VINTRA_PACKAGE_CONTACT "Quorware <vintra@quorware.example>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintra)
set(CPACK_PACKAGE_VENDOR Quorware)
set(CPACK_PACKAGE_CONTACT "${VINTRA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "harvests tabular data from web sites")
# Strips the program and the template libraries; the build keeps the symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quorware.example/vintra/")
# The summary above is the first line; CPack indents these as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vintra opens a site in a browser inside its window, reads the records of
each results page with an extraction template, turns to the next page by
itself and collects the records in a grid, which it saves as CSV or as a
workbook. A journal keeps every page read, so a run that was stopped or
killed resumes where it was.
.
Without a window, vintra --capture runs the same capture with offscreen
browsers; vintra --jobs runs a list of captures, alone or shared among the
tasks of a Slurm array or a Kubernetes indexed Job, and can write the rows
to PostgreSQL.")

# The libraries the program and the templates link come from dpkg-shlibdeps;
# what they load at run time is named here: the browser engine's helper
# process, the window's X11 platform, the certificates Qt Network checks
# https pages against when it reads detail pages' text; then what the
# scripts and the bug report use.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, python3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, g++, qt6-base-dev")

# Debian's documents: the copyright file, the changelog (changelog.gz in a
# native package) and a manual page. The changelog's newest entry names the
# version being packed.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^vintra \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog does not begin with an entry for version ${PROJECT_VERSION}: "
    "add one before packing (\"${changelogTop}\")")
endif()
find_program(GZIP gzip REQUIRED)
set(packageDocs)
foreach(doc changelog vintra.1)
  set(gz ${CMAKE_BINARY_DIR}/packaging/${doc}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    # -n: no name or time stamp in the file, so that a rebuild packs the same bytes
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${doc} > ${gz}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${doc} VERBATIM)
  list(APPEND packageDocs ${gz})
endforeach()
add_custom_target(vintra_package_docs ALL DEPENDS ${packageDocs})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vintra)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vintra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
