#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package and the binary package from it, as the
# distribution builds its own: dpkg-buildpackage in a clean copy of the
# source tree (debian/ holds the packaging). Writes the .dsc, the source
# tarball, the .changes, the .buildinfo, tabrix_VERSION_ARCH.deb and its
# debug symbols into OUT_DIR (default: the current folder); prints the
# .deb's path last.
#   package.sh [OUT_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=$(realpath "${1:-.}")

"$source_dir/tools/deps.sh" package

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/tabrix-$version"
# The clean copy: the files under version control and the new ones not
# ignored, so that no build folder or editor file reaches the source package.
bash "$source_dir/tools/source_files.sh" "$source_dir" "$copy"

(cd "$copy" && dpkg-buildpackage -us -uc --build=source,binary >"$work/build.log" 2>&1) || {
  tail -40 "$work/build.log" >&2
  echo "dpkg-buildpackage failed; the log above" >&2
  exit 1
}
mkdir -p "$out_dir"
changes="$work/tabrix_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
# Everything the .changes names, and the .changes itself.
sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes" |
  while read -r file; do cp "$work/$file" "$out_dir/"; done
cp "$changes" "$out_dir/"
cp "$work/build.log" "$out_dir/tabrix_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).build"
ls "$out_dir"/tabrix_"${version}"_*.deb
