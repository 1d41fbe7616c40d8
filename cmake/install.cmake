# SPDX-License-Identifier: AGPL-3.0-or-later
# What an installed tree needs: versioned names for the libraries hosts link,
# run paths relative to $ORIGIN, the kernel stand-in's exports, and the install
# rules with the pkg-config file, the CMake package, the man pages, the bash
# completion and the documents. Included at the end of the top CMakeLists.txt,
# once every target exists.
#
# Layout (libdir is lib/<multiarch>, so that the 32-bit and the 64-bit
# libraries can be installed side by side):
#   bin/pdffilter
#   libdir/libpdffilter.so.0, libqvkrn14n.so.0          (what a host links)
#   libdir/pdffilter/libpdffilter-winapi.so.0           (private: the Win32 layer)
#   libdir/pdffilter/libpdfreader.so, libqffax14n.so, libqfcmp14n.so   (plugins)
#   libdir/pdffilter/pdffilter-load-worker   (private: renders loads under a deadline)
#   libdir/pkgconfig/pdffilter.pc, libdir/cmake/pdffilter/
#   include/pdffilter/*.h
#   share/man/man1/pdffilter.1.gz, share/man/man3/pdffilter.3.gz
#   share/bash-completion/completions/pdffilter
#   share/doc/pdffilter/ (README.md, NEWS.md, LICENSE, ARCHITECTURE.md, host.c)
#
# Only the libraries a host links lie in the public folder. The others are
# found through run paths: the filter's and the kernel stand-in's name
# $ORIGIN/pdffilter, where the filter looks for libpdfreader.so and the
# loader finds the Win32 layer; the Win32 layer's names $ORIGIN, where
# LoadLibraryA finds the companions. The plugins stay unversioned: nothing
# links them, they are opened by file name.

if(PDFFILTER_I386)
  set(PDFFILTER_MULTIARCH i386-linux-gnu)
else()
  set(PDFFILTER_MULTIARCH x86_64-linux-gnu)
endif()
include(GNUInstallDirs)
# Always the multiarch folder, whatever the prefix (GNUInstallDirs gives it
# for /usr only, and googletest has already put its own choice in the cache).
set(CMAKE_INSTALL_LIBDIR "lib/${PDFFILTER_MULTIARCH}")
set(PDFFILTER_SOVERSION 0)
set(PDFFILTER_HEADER_DIR "${CMAKE_INSTALL_INCLUDEDIR}/pdffilter")

set(PDFFILTER_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/pdffilter")

set(_pdffilter_linked_libraries pdffilter qvkrn14n)
set(_pdffilter_plugins pdfreader qffax14n qfcmp14n)

# The Win32 layer's name says whose it is: a library loaded into a host's
# process must not share a SONAME with another package's.
set_target_properties(winapi PROPERTIES OUTPUT_NAME pdffilter-winapi)
set_target_properties(${_pdffilter_linked_libraries} winapi PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PDFFILTER_SOVERSION})
# LoadLibraryA opens the versioned libraries by their SONAMEs, which a
# runtime-only install has (the bare names come with the development files).
target_compile_definitions(winapi PRIVATE PDFFILTER_SOVERSION="${PDFFILTER_SOVERSION}")

# Run paths, all relative to $ORIGIN so that a copied tree runs. RUNPATH
# (not RPATH), so LD_LIBRARY_PATH still wins.
file(RELATIVE_PATH _pdffilter_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(${_pdffilter_linked_libraries} PROPERTIES
  INSTALL_RPATH "$ORIGIN:$ORIGIN/pdffilter")
set_target_properties(winapi ${_pdffilter_plugins} PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
# The command links the kernel stand-in, which brings the Win32 layer in;
# unoptimised builds name it among the command's own needs.
set_target_properties(pdffilter_cli PROPERTIES
  INSTALL_RPATH "$ORIGIN/${_pdffilter_bin_to_lib}:$ORIGIN/${_pdffilter_bin_to_lib}/pdffilter")
# The load worker links the public libraries, one folder up, and (through
# the kernel stand-in) the Win32 layer beside it.
set_target_properties(pdffilter_load_worker PROPERTIES INSTALL_RPATH "$ORIGIN/..:$ORIGIN")
foreach(_target IN LISTS _pdffilter_linked_libraries _pdffilter_plugins ITEMS winapi pdffilter_cli
    pdffilter_load_worker)
  target_link_options(${_target} PRIVATE -Wl,--enable-new-dtags)
endforeach()

# The kernel stand-in exports its services and its host calls, nothing else.
target_link_options(qvkrn14n PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/kernel/exports.map")
set_property(TARGET qvkrn14n APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/kernel/exports.map)

# Components: "runtime" the libraries, "command" the pdffilter command with
# its man page and completion, "dev" headers, links and package files.
install(TARGETS ${_pdffilter_linked_libraries}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS winapi LIBRARY DESTINATION ${PDFFILTER_PRIVATE_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(TARGETS ${_pdffilter_plugins} LIBRARY DESTINATION ${PDFFILTER_PRIVATE_LIBDIR} COMPONENT runtime)
install(TARGETS pdffilter_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)
install(TARGETS pdffilter_load_worker RUNTIME DESTINATION ${PDFFILTER_PRIVATE_LIBDIR} COMPONENT runtime)

# The public headers: a host puts include/ on its include path and writes
# #include <pdffilter/pdffilter.h> (and <pdffilter/kernel.h> for the kernel
# stand-in's host calls). Private headers are never installed.
install(FILES
  ${PROJECT_SOURCE_DIR}/include/pdffilter/pdffilter.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/records.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/result_codes.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/format_codes.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/kernel_services.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/load_range.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/last_message.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/coded_save.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/pages_save.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/load_limits.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/update_lock.h
  ${PROJECT_SOURCE_DIR}/include/pdffilter/kernel.h
  ${PROJECT_BINARY_DIR}/include/pdffilter/version.h
  DESTINATION ${PDFFILTER_HEADER_DIR} COMPONENT dev)

# pkg-config: on a system prefix (/usr, /usr/local) the paths are written
# out, so that pkg-config prints them clean; elsewhere the prefix is found
# from the file's own place, so a copied tree works as well as the
# installed one. The choice is made at install time, when the prefix is
# known (cpack installs into /usr).
file(RELATIVE_PATH _pdffilter_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" _pdffilter_pc_to_prefix "${_pdffilter_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pdffilter.pc.in ${CMAKE_BINARY_DIR}/install/pdffilter.pc.body @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
    string(REGEX REPLACE \"/$\" \"\" _prefix \"\${CMAKE_INSTALL_PREFIX}\")
  else()
    set(_prefix \"\\\${pcfiledir}/${_pdffilter_pc_to_prefix}\")
  endif()
  file(READ \"${CMAKE_BINARY_DIR}/install/pdffilter.pc.body\" _body)
  file(WRITE \"${CMAKE_BINARY_DIR}/install/pdffilter.pc\" \"prefix=\${_prefix}\\n\${_body}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
    TYPE FILE FILES \"${CMAKE_BINARY_DIR}/install/pdffilter.pc\")
" COMPONENT dev)

# CMake package: find_package(pdffilter CONFIG) gives pdffilter::pdffilter
# (the entry points) and pdffilter::kernel (the stand-in's host calls).
include(CMakePackageConfigHelpers)
set(_pdffilter_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/pdffilter")
file(RELATIVE_PATH _pdffilter_cmake_to_prefix "/${_pdffilter_cmake_dir}" "/")
string(REGEX REPLACE "/$" "" _pdffilter_cmake_to_prefix "${_pdffilter_cmake_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pdffilterConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/pdffilterConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/pdffilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/pdffilterConfig.cmake
  ${CMAKE_BINARY_DIR}/install/pdffilterConfigVersion.cmake
  DESTINATION ${_pdffilter_cmake_dir} COMPONENT dev)

# The man pages, gzipped as they are installed: pdffilter(1) is made from
# the built command's own --help texts, so it says what the command does;
# pdffilter(3) from the public headers' comments, with the example host as
# its program. The completion asks the command at completion time.
find_program(PDFFILTER_HELP2MAN help2man REQUIRED)
find_program(PDFFILTER_GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_pdffilter_man ${CMAKE_BINARY_DIR}/man/pdffilter.1)
set(_pdffilter_api_man ${CMAKE_BINARY_DIR}/man/pdffilter.3)
file(GLOB _pdffilter_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/pdffilter/*.h*)
add_custom_command(OUTPUT ${_pdffilter_man}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    bash ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh ${PDFFILTER_HELP2MAN}
    $<TARGET_FILE:pdffilter_cli> ${_pdffilter_man}
  COMMAND ${PDFFILTER_GZIP} -9nf ${_pdffilter_man}
  DEPENDS pdffilter_cli ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh
  COMMENT "Generating the pdffilter(1) man page from --help"
  VERBATIM)
add_custom_command(OUTPUT ${_pdffilter_api_man}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_api_manpage.py ${PROJECT_VERSION}
    ${PROJECT_SOURCE_DIR}/include/pdffilter ${PROJECT_SOURCE_DIR}/examples/host.c ${_pdffilter_api_man}
  COMMAND ${PDFFILTER_GZIP} -9nf ${_pdffilter_api_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_api_manpage.py ${_pdffilter_public_headers}
    ${PROJECT_SOURCE_DIR}/examples/host.c
  COMMENT "Generating the pdffilter(3) man page from the public headers"
  VERBATIM)
add_custom_target(pdffilter_manpages ALL DEPENDS ${_pdffilter_man}.gz ${_pdffilter_api_man}.gz)
install(FILES ${_pdffilter_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT command)
install(FILES ${_pdffilter_api_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/pdffilter.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pdffilter
  COMPONENT command)

# The documents: the user's page, what each version brought and the licence
# with the command; the example host, which pdffilter(3) shows, with the
# development files.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS.md
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT command)
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT dev)
