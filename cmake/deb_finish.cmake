# SPDX-License-Identifier: AGPL-3.0-or-later
# Run by CPack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# cmake/deb_finish.py gives each package what this CPack does not write.
find_program(_python3 python3 REQUIRED)
execute_process(
  COMMAND ${_python3} ${CPACK_PDFFILTER_SOURCE_DIR}/cmake/deb_finish.py
    --source-dir ${CPACK_PDFFILTER_SOURCE_DIR}
    --work-dir ${CPACK_TOPLEVEL_DIRECTORY}/finish
    --maintainer "${CPACK_PDFFILTER_MAINTAINER}"
    --homepage "${CPACK_PDFFILTER_HOMEPAGE}"
    --multiarch-same "${CPACK_PDFFILTER_MULTIARCH_SAME_PACKAGES}"
    --ldconfig "${CPACK_PDFFILTER_LDCONFIG_PACKAGES}"
    ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
