# SPDX-License-Identifier: AGPL-3.0-or-later
# The start shared by the tests that install Debian packages on this
# machine, sourced from the top of the tree after the caller has set
# `packages` (the packages it installs, each with its architecture where it
# has one):
#   . tests/install/package_machine.sh NAME
# NAME begins every line it prints. Skips (exits 0) without root, dpkg or
# cpack; refuses (exits 1) where one of the packages is installed already.
# Defines fail MESSAGE, makes the scratch folder $work (readable by every
# user) and purges the packages and removes $work on exit.
name=$1
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg > /dev/null || ! command -v cpack > /dev/null; then
  echo "$name: skipped (needs root, dpkg and cpack)"
  exit 0
fi
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q installed; then
    echo "$name: $package is installed already; not touching this machine" >&2
    exit 1
  fi
done
fail() { echo "$name: $*" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  dpkg --purge "${packages[@]}" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
