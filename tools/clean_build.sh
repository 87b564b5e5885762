#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a source package as the distribution's build daemons do: in a new
# Debian 12 root (debootstrap's buildd set: build-essential and nothing
# more), where only the package's declared Build-Depends are installed, in
# a folder of another name than any earlier build's. A dependency missing
# from debian/control fails the build here even when this machine has it.
# Writes the .deb files into OUT_DIR. Needs root and the Debian mirror of
# this machine's apt sources.
#   clean_build.sh PACKAGE.dsc OUT_DIR
set -euo pipefail
dsc=$(realpath "$1")
out_dir=$(realpath -m "$2")
[[ $(id -u) -eq 0 ]] || { echo "clean_build.sh needs root (chroot)" >&2; exit 2; }

root=$(mktemp -d /var/tmp/tabrix-clean-build.XXXXXX)
chmod 755 "$root"  # apt downloads as its own user
trap 'rm -rf --one-file-system "$root"' EXIT
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
debootstrap --variant=buildd bookworm "$root" "${mirror:-http://deb.debian.org/debian}" \
  >"$root.debootstrap.log" 2>&1 || {
  tail -20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"
  echo "debootstrap failed" >&2; exit 3
}
rm -f "$root.debootstrap.log"
# The same archive, updates and security fixes as this machine.
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Another folder name, so that no path of the first build can match.
build="$root/srv/build-$(date +%s)"
mkdir -p "$build"
# The .dsc and the files it names (its Files: lines: md5, size, name).
cp "$dsc" "$build/"
sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc" |
  while read -r file; do cp "$(dirname "$dsc")/$file" "$build/"; done
name=$(basename "$dsc")
chroot "$root" sh -eu -c '
  cd "$1"
  dpkg-source -x "$2" src >/dev/null
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends ./src >/dev/null 2>&1
  cd src
  dpkg-buildpackage -us -uc -b >../build.log 2>&1 || { tail -40 ../build.log >&2; exit 1; }
' _ "${build#"$root"}" "$name"
mkdir -p "$out_dir"
cp "$build"/*.deb "$out_dir/"
