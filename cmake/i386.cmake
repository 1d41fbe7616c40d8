# SPDX-License-Identifier: AGPL-3.0-or-later
# Toolchain for the 32-bit x86 tree, against Debian's i386 multiarch packages.
# -m32 sits in the compiler setting itself so that it survives any
# CMAKE_<LANG>_FLAGS given on the command line.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc -m32)
set(CMAKE_CXX_COMPILER g++ -m32)
# The binaries run on this machine (try_run must work).
set(CMAKE_CROSSCOMPILING FALSE)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
