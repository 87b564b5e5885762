#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a screen reader follows it: its own D-Bus session with the
# accessibility bus, an X server with a window manager, and the AT-SPI
# checks of screen_reader.py.
#   screen_reader_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bus_launcher=$(ls /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher 2>/dev/null | head -1)
[[ -n "$bus_launcher" ]] || { echo "the accessibility bus missing (package at-spi2-core)"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing (package dbus-bin)"; exit 77; }
# The distribution's Python, where python3-pyatspi installs itself.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "pyatspi missing (package python3-pyatspi)"; exit 77; }

if [[ -z "${TABRIX_IN_SESSION:-}" ]]; then
  TABRIX_IN_SESSION=1 exec dbus-run-session -- bash "$0" "$@" 2>&1 |
    grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' \
            -e 'SpiRegistry daemon'
  exit "${PIPESTATUS[0]}"
fi

# shellcheck source=x_session.sh
source "$here/x_session.sh"
begin_x_test --window-manager
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$bus_launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
# The bus's daemon outlives its launcher killed at the end: it goes too (its
# address is in this test's runtime folder).
trap 'pkill -KILL -f "$XDG_RUNTIME_DIR/at-spi/"; end_x_test' EXIT
# The program asks for the bus's address at start; it must be there first.
until_true eval 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1' ||
  { echo "FAIL: the accessibility bus did not start"; exit 1; }

mkdir "$work/run"
# Two named records, and more than a window holds below them.
{
  printf 'Ivanov Ivan Ivanovich 123 Street\r\nPetrov Petr Petrovich 456 Road\r\n'
  for i in $(seq 2 199); do printf 'R%d a b c S%d\r\n' "$i" "$i"; done
} >"$work/run/Tabrix.dat"
(cd "$work/run" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" >"$work/program.log" 2>&1) &
pids+=($!)
id=$(window "База данных") || true
[[ -n "$id" ]] || { echo "FAIL: no window"; exit 1; }
activate "$id" || exit 1

/usr/bin/python3 "$here/screen_reader.py"
