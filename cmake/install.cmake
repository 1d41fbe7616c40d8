# What an installed tree needs: versioned names for the libraries hosts link,
# run paths relative to $ORIGIN, the kernel stand-in's exports, and the install
# rules with the pkg-config file, the CMake package, the man page and the bash
# completion. Included at the end of the top CMakeLists.txt, once every target
# exists.
#
# Layout (libdir is lib/<multiarch>, so that the 32-bit and the 64-bit
# libraries can be installed side by side):
#   bin/pdffilter
#   libdir/libpdffilter.so.0, libqvkrn14n.so.0, libwinapi.so.0   (versioned)
#   libdir/libpdfreader.so, libqffax14n.so, libqfcmp14n.so       (plugins)
#   libdir/pkgconfig/pdffilter.pc, libdir/cmake/pdffilter/
#   include/pdffilter/*.h
#   share/man/man1/pdffilter.1, share/bash-completion/completions/pdffilter
#
# The plugins stay unversioned: the filter opens libpdfreader.so by that name
# from its own folder, and platform's LoadLibraryA opens the companions by
# the names they stand for; nothing links them, so a SONAME version would
# only add a link that must be there under the bare name anyway.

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

set(_pdffilter_linked_libraries pdffilter qvkrn14n winapi)
set(_pdffilter_plugins pdfreader qffax14n qfcmp14n)

set_target_properties(${_pdffilter_linked_libraries} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PDFFILTER_SOVERSION})
# LoadLibraryA opens the versioned libraries by their SONAMEs, which a
# runtime-only install has (the bare names come with the development files).
target_compile_definitions(winapi PRIVATE PDFFILTER_SOVERSION="${PDFFILTER_SOVERSION}")

# Run paths: every library finds the others in its own folder, the command
# finds them from its own. RUNPATH (not RPATH), so LD_LIBRARY_PATH still wins.
file(RELATIVE_PATH _pdffilter_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(${_pdffilter_linked_libraries} ${_pdffilter_plugins} PROPERTIES
  INSTALL_RPATH "$ORIGIN")
set_target_properties(pdffilter_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${_pdffilter_bin_to_lib}")
foreach(_target IN LISTS _pdffilter_linked_libraries _pdffilter_plugins ITEMS pdffilter_cli)
  target_link_options(${_target} PRIVATE -Wl,--enable-new-dtags)
endforeach()

# The kernel stand-in exports its services and its host calls, nothing else.
target_link_options(qvkrn14n PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/kernel/exports.map")
set_property(TARGET qvkrn14n APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/kernel/exports.map)

# Components: "runtime" the libraries, "command" the pdffilter command with
# its man page and completion, "dev" headers, links and package files.
install(TARGETS ${_pdffilter_linked_libraries}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS ${_pdffilter_plugins} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(TARGETS pdffilter_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)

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
  ${PROJECT_SOURCE_DIR}/include/pdffilter/kernel.h
  ${PROJECT_BINARY_DIR}/include/pdffilter/version.h
  DESTINATION ${PDFFILTER_HEADER_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the file's own place, so a copied
# tree works as well as the installed one.
file(RELATIVE_PATH _pdffilter_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" _pdffilter_pc_to_prefix "${_pdffilter_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pdffilter.pc.in ${CMAKE_BINARY_DIR}/install/pdffilter.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/pdffilter.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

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

# The man page is made from the built command's own --help texts, so it says
# what the command does; the completion asks the command at completion time.
find_program(PDFFILTER_HELP2MAN help2man REQUIRED)
set(_pdffilter_man ${CMAKE_BINARY_DIR}/man/pdffilter.1)
add_custom_command(OUTPUT ${_pdffilter_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    bash ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh ${PDFFILTER_HELP2MAN}
    $<TARGET_FILE:pdffilter_cli> ${_pdffilter_man}
  DEPENDS pdffilter_cli ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh
  COMMENT "Generating the pdffilter(1) man page from --help"
  VERBATIM)
add_custom_target(pdffilter_manpage ALL DEPENDS ${_pdffilter_man})
install(FILES ${_pdffilter_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT command)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/pdffilter.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pdffilter
  COMPONENT command)
