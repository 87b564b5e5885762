#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the source package and the binary package as tools/package.sh does
# (the build runs the unit tests; again with DEB_BUILD_OPTIONS=nocheck, which
# runs none and must give the same .deb) and checks the .changes (source and
# binary) with lintian: no error, no warning. Builds the source package again in a new Debian root with only
# its declared Build-Depends (tools/clean_build.sh: another folder, a later
# time) and wants byte-identical .deb files; diffoscope names what differs.
# Installs the package on this machine and uses the installed program as
# the desktop does: started from its menu entry (gio launch) from two
# folders it works on the one list in the home folder; opened on a list
# from the file manager it works in that list's folder
# (file_manager_test.sh); its window carries
# the entry's class and an icon; SIGTERM saves and ends it with exit code 0.
# Runs the package's own autopkgtest against it, then removes it. Needs root
# and TABRIX_SYSTEM_INSTALL_TESTS=1; exits 77 (skipped, saying why)
# otherwise.
#   package_test.sh
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# It changes the machine, so it runs only when asked (CI asks).
[[ "${TABRIX_SYSTEM_INSTALL_TESTS:-}" == 1 ]] ||
  { echo "installs system-wide: runs only with TABRIX_SYSTEM_INSTALL_TESTS=1"; exit 77; }
[[ $(id -u) -eq 0 ]] || { echo "needs root to install a package"; exit 77; }
if dpkg-query -W -f='${Status}' tabrix 2>/dev/null | grep -q 'install ok installed'; then
  echo "a tabrix package is installed already; leaving it alone"; exit 77
fi

# shellcheck source=../e2e/x_session.sh
source "$source_dir/tests/e2e/x_session.sh"
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  [[ ${#x_session_pids[@]} -gt 0 ]] && kill "${x_session_pids[@]}" 2>/dev/null
  dpkg -r tabrix >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out="$work/out"
deb=$(bash "$source_dir/tools/package.sh" "$out" | tail -1) || fail "no package built"
changes=$(ls "$out"/tabrix_*.changes)
dsc=$(ls "$out"/tabrix_*.dsc)
# One version: the changelog's is the package's, and the build's own.
project_version=$(sed -n 's/^project(Tabrix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ "$(dpkg-deb -f "$deb" Version)" == "$project_version" ]] ||
  fail "debian/changelog says $(dpkg-deb -f "$deb" Version), CMakeLists.txt $project_version"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' ||
  fail "Depends not worked out from the binary: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "qt6-wayland not recommended"
grep -q '^Architecture: source ' "$changes" ||
  fail "the .changes holds no source package"
# The build ran the unit tests (and they passed); with nocheck it runs
# none, and what it installs is the same.
build_log=$(ls "$out"/tabrix_*.build)
grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$build_log" ||
  fail "the package's build ran no unit tests: $(grep -E 'tests passed|No tests' "$build_log")"
grep -E '^Total Test time' "$build_log" | sed 's/^/package build, unit tests: /'
DEB_BUILD_OPTIONS=nocheck bash "$source_dir/tools/package.sh" "$work/nocheck" >/dev/null ||
  fail "the build with nocheck failed"
if grep -Eq 'tests passed|Test project' "$work"/nocheck/tabrix_*.build; then
  fail "the build with nocheck ran tests"
fi
cmp -s "$deb" "$work/nocheck/$(basename "$deb")" ||
  fail "the package built with nocheck differs from the one built with its tests"
lintian --tag-display-limit 0 "$changes" >"$work/lintian" 2>&1
if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian reports errors or warnings on the .changes"; fi

# Built again from the .dsc alone, in a clean root: the same bytes.
status=0
bash "$source_dir/tools/clean_build.sh" "$dsc" "$work/clean" || status=$?
if [[ $status -eq 3 ]]; then
  # No Debian mirror: a second build here, in another folder and a minute
  # later, still shows whether the bytes depend on the folder or the time.
  echo "no Debian mirror for a clean root; the second build runs on this machine"
  bash "$source_dir/tools/package.sh" "$work/clean" >/dev/null || fail "the second build failed"
elif [[ $status -ne 0 ]]; then
  fail "the source package does not build in a clean root (a Build-Depends missing?)"
fi
for first in "$out"/*.deb; do
  second="$work/clean/$(basename "$first")"
  [[ -f "$second" ]] || fail "the second build made no $(basename "$first")"
  if ! cmp -s "$first" "$second"; then
    diffoscope --text - "$first" "$second" 2>&1 | head -60 >&2
    fail "$(basename "$first") differs between two builds"
  fi
done

dpkg -i "$deb" >/dev/null || fail "dpkg -i"
[[ -x /usr/bin/tabrix && -f /usr/share/applications/org.tabrix.Tabrix.desktop ]] || fail "not installed"
man -l /usr/share/man/man1/tabrix.1.gz 2>/dev/null | grep -q 'Tabrix.dat' || fail "no manual page"

start_x_session --window-manager
export HOME="$work/home"
mkdir -p "$HOME" "$work/a" "$work/b"
printf 'a b c\r\n' >"$HOME/Tabrix.dat"
for folder in "$work/a" "$work/b"; do
  (cd "$folder" && gio launch /usr/share/applications/org.tabrix.Tabrix.desktop) ||
    fail "gio launch from $folder"
  id=$(window 'База данных') || fail "the entry started no window from $folder"
  pid=$(xdotool getwindowpid "$id")
  if [[ "$folder" == "$work/a" ]]; then
    xprop -id "$id" WM_CLASS | grep -q '"tabrix", "tabrix"' || fail "WM_CLASS: $(xprop -id "$id" WM_CLASS)"
    has_icon() { xprop -id "$id" _NET_WM_ICON | grep -q 'Icon ('; }
    until_true has_icon || fail "the window has no icon"
  fi
  kill -TERM "$pid"
  until_true eval '! kill -0 "$pid" 2>/dev/null' || fail "SIGTERM did not end the program"
  pid=
done
[[ ! -e "$work/a/Tabrix.dat" && ! -e "$work/b/Tabrix.dat" ]] || fail "a list in the launcher's folder"
grep -q '^a b c ' "$HOME/Tabrix.dat" || fail "the list in the home folder was not saved"
grep -qx 'StartupWMClass=tabrix' /usr/share/applications/org.tabrix.Tabrix.desktop ||
  fail "no StartupWMClass"

# A start from a shell keeps to the current folder.
mkdir "$work/shell"
printf 'x y\r\n' >"$work/shell/Tabrix.dat"
(cd "$work/shell" && exec /usr/bin/tabrix >/dev/null 2>&1) &
pid=$!
window 'База данных' >/dev/null || fail "the installed program showed no window"
kill -TERM $pid
wait $pid
status=$?
pid=
[[ $status -eq 0 ]] || fail "exit code $status"
grep -q '^x y ' "$work/shell/Tabrix.dat" || fail "not saved in the current folder"

# Lists opened from the file manager, each where it lies.
bash "$source_dir/tests/install/file_manager_test.sh" || fail "a list opened from the file manager"

# The package's own test, against what is installed.
autopkgtest "$deb" "$dsc" -- null >"$work/autopkgtest" 2>&1 ||
  { tail -30 "$work/autopkgtest" >&2; fail "autopkgtest"; }
grep -Eq '^start-save-close +PASS' "$work/autopkgtest" || fail "autopkgtest did not run start-save-close"

dpkg -r tabrix >/dev/null || fail "dpkg -r"
[[ ! -e /usr/bin/tabrix ]] || fail "not removed"
echo "package $(basename "$deb"): lintian clean (source and binary); the same bytes from a clean rebuild; installed; one list from the menu; autopkgtest passed; removed"
