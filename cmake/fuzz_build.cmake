# SPDX-License-Identifier: AGPL-3.0-or-later
# The libFuzzer build (PDFFILTER_FUZZ): clang's coverage instrumentation and
# its AddressSanitizer and UndefinedBehaviorSanitizer in all code.
#
# clang links its sanitizer runtimes statically into executables only: a
# shared library built with -fsanitize takes __asan_* and __ubsan_* from the
# program that loads it, which exports them. Linked with -Wl,--no-undefined
# such a library cannot be made, so in this build the shared libraries drop
# that option (pdffilter_fuzz_allow_runtime_symbols below). The normal trees
# keep it: gcc links its sanitizer runtimes as shared libraries.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PDFFILTER_FUZZ needs clang for C and C++ (CC=clang CXX=clang++)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# Every target defined in dir and the folders below it.
function(pdffilter_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    pdffilter_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Removes -Wl,--no-undefined from every shared library of the project; call
# it once all folders are added.
function(pdffilter_fuzz_allow_runtime_symbols)
  pdffilter_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(options ${target} LINK_OPTIONS)
      if(options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
      endif()
    endif()
  endforeach()
endfunction()
