#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing for building and running
# Tabrix ("run"), for building and testing it ("test"), or for building its
# Debian package ("package": the tools, and the build dependencies that
# debian/control declares).
set -euo pipefail

run_packages=(cmake ninja-build g++ qt6-base-dev libgl-dev libxxhash-dev pkg-config fonts-liberation2
              tigervnc-standalone-server tigervnc-tools openbox wmctrl)
test_packages=("${run_packages[@]}" qt6-base-private-dev libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool shellcheck clang-14 libclang-rt-14-dev clang-format clang-tidy
               desktop-file-utils appstream dpkg-dev file lintian x11-utils libglib2.0-bin man-db
               weston qt6-wayland at-spi2-core python3-pyatspi python3-gi dbus-daemon dbus-bin
               libfiu-dev fiu-utils libxcb1-dev libfontconfig-dev libxxhash-dev pkg-config x11-xkb-utils shared-mime-info xdg-utils openssh-server openssh-client sshfs debootstrap xclip reuse
               dosfstools fusefat exfatprogs exfat-fuse ntfs-3g xfsprogs btrfs-progs bindfs e2fsprogs fuse3)

# The build dependencies as debian/control declares them, one name a line.
build_depends() {
  awk '/^Build-Depends:/ { f = 1; sub(/^Build-Depends:/, "") } f && /^[^ \t]/ && !/^Build-Depends/ { f = 0 } f' \
      "$(dirname "${BASH_SOURCE[0]}")/../debian/control" |
    tr ',' '\n' | sed 's/([^)]*)//; s/<[^>]*>//g; s/[[:space:]]//g' | grep -v -e '^$' -e '^debhelper-compat$'
}
mapfile -t package_packages < <(build_depends)
package_packages+=(dpkg-dev debhelper lintian autopkgtest diffoscope-minimal)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}" "${package_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
