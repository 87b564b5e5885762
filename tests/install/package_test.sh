#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, starts the
# installed program under Xvfb (it must map its window and end with a save
# and exit code 0 on SIGTERM), and removes the package again. Needs root and
# TABRIX_SYSTEM_INSTALL_TESTS=1; exits 77 (skipped, saying why) otherwise.
#   package_test.sh BUILD_DIR
set -uo pipefail
build_dir=$(realpath "$1")
# It changes the machine, so it runs only when asked (CI asks).
[[ "${TABRIX_SYSTEM_INSTALL_TESTS:-}" == 1 ]] ||
  { echo "installs system-wide: runs only with TABRIX_SYSTEM_INSTALL_TESTS=1"; exit 77; }
[[ $(id -u) -eq 0 ]] || { echo "needs root to install a package"; exit 77; }
if dpkg-query -W -f='${Status}' tabrix 2>/dev/null | grep -q 'install ok installed'; then
  echo "a tabrix package is installed already; leaving it alone"; exit 77
fi

work=$(mktemp -d)
x_session_pids=()
cleanup() {
  for x in "${x_session_pids[@]}"; do kill "$x" 2>/dev/null; done
  dpkg -r tabrix >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >/dev/null) || exit 1
deb=$(ls "$work"/*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' ||
  { echo "Depends not worked out from the binary: $(dpkg-deb -f "$deb" Depends)" >&2; exit 1; }
dpkg -i "$deb" >/dev/null || exit 1
[[ -x /usr/bin/tabrix && -f /usr/share/applications/org.tabrix.Tabrix.desktop ]] || exit 1

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/x_session.sh"
start_x_session
mkdir "$work/run"
printf 'a b c\r\n' >"$work/run/Tabrix.dat"
(cd "$work/run" && exec /usr/bin/tabrix >/dev/null 2>&1) &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name 'База данных' >/dev/null ||
  { echo "the installed program showed no window" >&2; kill -KILL $pid; exit 1; }
kill -TERM $pid
wait $pid
status=$?
[[ $status -eq 0 ]] || { echo "exit code $status" >&2; exit 1; }
grep -q '^a b c ' "$work/run/Tabrix.dat" || { echo "not saved" >&2; exit 1; }
dpkg -r tabrix >/dev/null || exit 1
[[ ! -e /usr/bin/tabrix ]] || { echo "not removed" >&2; exit 1; }
echo "package $(basename "$deb") installed, started, removed"
