# Debian packages with CPack (cpack -G DEB in a built tree), one per install
# component:
#   libpdffilter0     the libraries (Multi-Arch: same, so the i386 package
#                     installs beside the amd64 one in its multiarch folder)
#   pdffilter         the command, its man page and completion
#   libpdffilter-dev  headers, development links, pdffilter.pc, CMake package
# Dependencies come from dpkg-shlibdeps, plus the interpreter library, which
# the filter opens at run time rather than links. Package an uninstrumented
# tree (build/release, build/i386): an instrumented one would need the
# sanitizer runtimes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pdffilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pdffilter developers <pdffilter@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime command dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(PDFFILTER_I386)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command's libraries are the runtime package's, not yet installed while
# packaging: dpkg-shlibdeps finds them in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libpdffilter${PDFFILTER_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS libgs10)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "PDF, PostScript and EPS filter: libraries
libpdffilter.so with its four entry points, the PDF reader it loads, the
imaging kernel stand-in libqvkrn14n.so, the platform library and the fax and
compression companions.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME pdffilter)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_COMMAND_DEPENDS runtime)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION "PDF, PostScript and EPS filter: the pdffilter command
Describes, renders, saves and updates pages of PDF, PostScript and EPS files
through the filter.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpdffilter-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_DESCRIPTION "PDF, PostScript and EPS filter: development files
The C and C++ headers of the request records, result codes, entry points and
kernel host calls, pdffilter.pc and the CMake package.")

# Multi-Arch: same for the library and development packages. This CPack
# writes no Multi-Arch field, so a script run after packaging adds it
# (cmake/deb_multiarch.cmake).
set(CPACK_PDFFILTER_MULTIARCH_SAME_PACKAGES libpdffilter${PDFFILTER_SOVERSION} libpdffilter-dev)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_multiarch.cmake)

include(CPack)
