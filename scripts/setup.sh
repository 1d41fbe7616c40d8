#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs every Debian package the build, the tests, the benchmarks and the
# tools need, for both the i386 and the x86-64 tree. Idempotent: when every
# package is present it only checks and returns.
set -euo pipefail

native=(
  build-essential g++-multilib cmake pkg-config ninja-build git
  googletest libbenchmark-dev
  libpoppler-dev libpoppler-private-dev libtiff-dev libjpeg62-turbo-dev libpng-dev nettle-dev
  libgif-dev libwebp-dev libexif-dev libfontconfig-dev
  nlohmann-json3-dev
  libgs-dev libgs10 ghostscript
  poppler-utils qpdf mupdf-tools jbig2dec libtiff-tools img2pdf libjpeg-turbo-progs
  groff enscript a2ps gnuplot-nox
  clang clang-format libclang-rt-14-dev valgrind
  python3 file binutils help2man man-db time bsdextrautils lintian
  pybind11-dev python3-dev python3-numpy python3-pil python3-pytest python3-distributed python3-venv
  python3-setuptools python3-wheel
)
i386=(
  libc6-dev:i386 libstdc++-12-dev:i386
  libpoppler-dev:i386 libpoppler-private-dev:i386 libtiff-dev:i386 libjpeg62-turbo-dev:i386
  libpng-dev:i386 libgif-dev:i386 libwebp-dev:i386 libexif-dev:i386 nettle-dev:i386
  libgs10:i386 libgs-dev:i386 libbenchmark-dev:i386 libc6-dbg:i386
)

want=("${native[@]}" "${i386[@]}")
missing=()
for p in "${want[@]}"; do
  case "$p" in *:*) q="$p" ;; *) q="$p" ;; esac
  if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "setup: installing ${#missing[@]} packages"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
