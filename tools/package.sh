#!/usr/bin/env bash
# Builds the Debian package the way the distribution builds its own: a
# release build for the prefix /usr with Debian's hardening flags
# (dpkg-buildflags), stripped; writes tabrix_VERSION_ARCH.deb into OUT_DIR
# (default: the current folder).
#   package.sh [OUT_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$source_dir/build-package"
out_dir=$(realpath "${1:-.}")

"$source_dir/tools/deps.sh" test
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  bash -c 'cd "$1" && cmake --preset package >/dev/null && cmake --build --preset package >/dev/null' _ "$source_dir"
(cd "$out_dir" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >/dev/null)
ls "$out_dir"/tabrix_*.deb
