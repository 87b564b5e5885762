#!/usr/bin/env bash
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
grep -qx "Exec=$launcher" "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx 'StartupWMClass=tabrix' "$share/applications/org.tabrix.Tabrix.desktop"
grep -qx 'Terminal=false' "$share/applications/org.tabrix.Tabrix.desktop"
grep -q '^Name\[ru\]=' "$share/applications/org.tabrix.Tabrix.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.tabrix.Tabrix.metainfo.xml" >/dev/null
grep -q "<release version=\"$(cd "$build_dir" && sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)\"" \
  "$share/metainfo/org.tabrix.Tabrix.metainfo.xml"
echo "installed files valid"
