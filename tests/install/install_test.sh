#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` puts the program, the desktop entry, the icons and the
# AppStream metainfo in their standard places, and the validators accept
# the entry and the metainfo.
#   install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The prefix the build was configured for: the entry names the launcher by it.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
DESTDIR="$root" cmake --install "$build_dir" >/dev/null

share="$root$prefix/share"
for file in "$root$prefix/bin/tabrix" \
            "$share/man/man1/tabrix.1.gz" \
            "$share/applications/org.tabrix.Tabrix.desktop" \
            "$share/metainfo/org.tabrix.Tabrix.metainfo.xml" \
            "$share/icons/hicolor/scalable/apps/org.tabrix.Tabrix.svg"; do
  [[ -f "$file" ]] || { echo "not installed: ${file#$root}" >&2; exit 1; }
done
for size in 16 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/org.tabrix.Tabrix.png"
  [[ -f "$png" ]] || { echo "no ${size}px icon" >&2; exit 1; }
  file "$png" | grep -q "$size x $size" || { echo "the ${size}px icon has another size" >&2; exit 1; }
done
[[ -x "$root$prefix/bin/tabrix" ]]
launcher="$prefix/libexec/tabrix/tabrix-menu"
[[ -x "$root$launcher" ]] || { echo "no menu launcher" >&2; exit 1; }
grep -q "^exec \"$prefix/bin/tabrix\"" "$root$launcher"

desktop-file-validate "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx "Exec=$launcher %f" "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx 'MimeType=application/x-tabrix-list;' "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx 'StartupWMClass=tabrix' "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx 'Terminal=false' "$share/applications/org.tabrix.Tabrix.desktop"
grep -q '^Name\[ru\]=' "$share/applications/org.tabrix.Tabrix.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.tabrix.Tabrix.metainfo.xml" >/dev/null
grep -q "<release version=\"$(cd "$build_dir" && sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)\"" \
  "$share/metainfo/org.tabrix.Tabrix.metainfo.xml"
# The file type of a list: a file named Tabrix.dat (that name only, in that
# case) is a list to the desktop, whatever it holds; "tabrix.dat" is not.
mime="$share/mime/packages/org.tabrix.Tabrix.xml"
[[ -f "$mime" ]] || { echo "no MIME type package" >&2; exit 1; }
XDG_DATA_DIRS="$share" update-mime-database "$share/mime" 2>"$root/mime-errors" && [[ ! -s "$root/mime-errors" ]] ||
  { cat "$root/mime-errors" >&2; echo "the MIME type package is not valid" >&2; exit 1; }
mkdir -p "$root/lists/A folder" "$root/lists/other"
printf 'a b\r\n' >"$root/lists/A folder/Tabrix.dat"
printf 'a b\r\n' >"$root/lists/other/tabrix.dat"
type_of() {
  XDG_DATA_HOME="$root/none" XDG_DATA_DIRS="$share:/usr/share" gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
[[ "$(type_of "$root/lists/A folder/Tabrix.dat")" == application/x-tabrix-list ]] ||
  { echo "Tabrix.dat is $(type_of "$root/lists/A folder/Tabrix.dat")" >&2; exit 1; }
[[ "$(type_of "$root/lists/other/tabrix.dat")" != application/x-tabrix-list ]] ||
  { echo "tabrix.dat taken for a list" >&2; exit 1; }
echo "installed files valid"
