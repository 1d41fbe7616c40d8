# Run by CPack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# adds "Multi-Arch: same" to the control file of each package named in
# CPACK_PDFFILTER_MULTIARCH_SAME_PACKAGES, so that the i386 and amd64 packages
# install side by side. Their files differ only in lib/<multiarch> or are
# the same bytes (the headers).
find_program(_dpkg_deb dpkg-deb REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${_dpkg_deb} -f ${_deb} Package OUTPUT_VARIABLE _package
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT _package IN_LIST CPACK_PDFFILTER_MULTIARCH_SAME_PACKAGES)
    continue()
  endif()
  set(_tree ${CPACK_TOPLEVEL_DIRECTORY}/multiarch/${_package})
  file(REMOVE_RECURSE ${_tree})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/multiarch)
  execute_process(COMMAND ${_dpkg_deb} -R ${_deb} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${_tree}/DEBIAN/control _control)
  string(STRIP "${_control}" _control)
  if(NOT _control MATCHES "\nMulti-Arch:")
    file(WRITE ${_tree}/DEBIAN/control "${_control}\nMulti-Arch: same\n")
  endif()
  execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Zgzip -b ${_tree} ${_deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_tree})
endforeach()
