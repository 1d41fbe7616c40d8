# SPDX-License-Identifier: AGPL-3.0-or-later
# Debian packages with CPack (cpack -G DEB in a built tree), one per install
# component, each with its debug symbols in a -dbgsym package:
#   libpdffilter0     the libraries (Multi-Arch: same, so the i386 package
#                     installs beside the amd64 one in its multiarch folder)
#   pdffilter         the command, its man page, completion and documents
#   libpdffilter-dev  headers, development links, pdffilter.pc, the CMake
#                     package, pdffilter(3) and the example host
#   python3-pdffilter the Python package (x86-64 trees that build it)
# Dependencies come from dpkg-shlibdeps, plus the interpreter library, which
# the filter opens at run time rather than links. Package an uninstrumented
# tree (build/release, build/i386): an instrumented one would need the
# sanitizer runtimes. cmake/deb_finish.py adds, after CPack, the copyright
# files, the changelogs made from NEWS.md, the ldconfig trigger, the
# lintian overrides and Multi-Arch.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pdffilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PDFFILTER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PDFFILTER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SOURCE pdffilter)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime command dev)
if(PDFFILTER_PYTHON_BUILT)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(PDFFILTER_I386)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# Stripped binaries; their debug symbols go to PACKAGE-dbgsym (.ddeb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command's libraries are the runtime package's, not yet installed while
# packaging: dpkg-shlibdeps finds them in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libpdffilter${PDFFILTER_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS libgs10)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "PDF, PostScript and EPS filter library
A filter that an imaging program loads to read and write PDF, PostScript and
EPS files through four entry points: describe a file's page, render it
through Ghostscript, write a bitmap as a page of an image-only PDF (fax,
JPEG, LZW or JBIG2 coded, optionally encrypted), and add, replace or delete
pages of such a file by incremental update.
.
This package holds libpdffilter.so, the imaging kernel stand-in
libqvkrn14n.so that hosts link beside it, and, in a private folder, the PDF
reader, the compression companions and the platform layer they load.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME pdffilter)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_COMMAND_DEPENDS runtime)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION "describe, render, save and update PDF, PostScript and EPS pages
The pdffilter command drives the PDF, PostScript and EPS filter library:
it tells files apart and describes their pages, renders pages to PNG, PNM,
TIFF or JPEG (ranges in parallel processes), saves scanned images as pages
of a PDF (with their own page size, fax or JPEG coded, optionally
encrypted), appends, inserts, replaces and deletes pages of the PDFs it
wrote, prints the DSC comments of PostScript files as JSON, and repairs a
file whose update was interrupted.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpdffilter-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_DESCRIPTION "PDF, PostScript and EPS filter library - development files
The C headers of the PDF, PostScript and EPS filter (request records, result
codes, the four entry points and their extensions) and of its imaging
kernel stand-in, with pdffilter.pc, the CMake package, the pdffilter(3)
reference and an example host in C.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-pdffilter)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-pil)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-distributed)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "PDF, PostScript and EPS filter: Python 3 package
Describes and renders PDF, PostScript and EPS pages into numpy arrays and
Pillow images, saves images as PDF pages and updates such files, with
typed errors; pdffilter.batch converts many files over a Dask cluster.")

# What cmake/deb_finish.cmake needs to know.
set(CPACK_PDFFILTER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PDFFILTER_MAINTAINER "${PDFFILTER_MAINTAINER}")
set(CPACK_PDFFILTER_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PDFFILTER_MULTIARCH_SAME_PACKAGES libpdffilter${PDFFILTER_SOVERSION} libpdffilter-dev)
set(CPACK_PDFFILTER_LDCONFIG_PACKAGES libpdffilter${PDFFILTER_SOVERSION})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_finish.cmake)

include(CPack)
