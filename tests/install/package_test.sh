#!/usr/bin/env bash
# Builds the Debian package as tools/package.sh does, checks it with
# lintian (no error, no warning), installs it on this machine, and uses the
# installed program as the desktop does: started from its menu entry (gio
# launch) from two folders it works on the one list in the home folder; its
# window carries the entry's class and an icon; SIGTERM saves and ends it
# with exit code 0. Removes the package again. Needs root and
# TABRIX_SYSTEM_INSTALL_TESTS=1; exits 77 (skipped, saying why) otherwise.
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

source "$source_dir/tests/e2e/x_session.sh"
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  for x in "${x_session_pids[@]}"; do kill "$x" 2>/dev/null; done
  dpkg -r tabrix >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(bash "$source_dir/tools/package.sh" "$work" | tail -1) || fail "no package built"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' ||
  fail "Depends not worked out from the binary: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "qt6-wayland not recommended"
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian reports errors or warnings"; fi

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

dpkg -r tabrix >/dev/null || fail "dpkg -r"
[[ ! -e /usr/bin/tabrix ]] || fail "not removed"
echo "package $(basename "$deb"): lintian clean; installed; one list from the menu; removed"
