#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on native Wayland (weston's headless compositor, Qt's wayland
# platform): the window opens with its title, the desktop entry's app ID and
# a fixed size; a close request saves and the program ends with exit code 0.
# What the program asks of the compositor is read from its Wayland protocol
# log (WAYLAND_DEBUG).
#   wayland_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
command -v weston >/dev/null || { echo "weston missing (package weston)"; exit 77; }
[[ -n "$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null)" ]] ||
  { echo "Qt's wayland platform missing (package qt6-wayland)"; exit 77; }
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
work=$(mktemp -d)
compositor=
app=
trap '[[ -n "$app" ]] && kill -KILL "$app" 2>/dev/null; [[ -n "$compositor" ]] && kill "$compositor" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [[ -f "$work/protocol" ]] && tail -5 "$work/protocol"; exit 1; }

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-tabrix --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
until_true test -S "$XDG_RUNTIME_DIR/wayland-tabrix" || fail "weston did not start: $(tail -3 "$work/weston.log")"

mkdir "$work/run"
printf 'a b\r\n' >"$work/run/Tabrix.dat"  # spaced as no save writes it
(cd "$work/run" && WAYLAND_DISPLAY=wayland-tabrix QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  exec "$program" >/dev/null 2>"$work/protocol") &
app=$!
said() { grep -q "$1" "$work/protocol"; }
until_true said 'xdg_toplevel@[0-9]*\.set_title("База данных '"'"'Группа K4-27'"'"'")' || fail "no title"
until_true said 'xdg_toplevel@[0-9]*\.set_app_id("org.tabrix.Tabrix")' || fail "the app ID is not the entry's"
min=$(grep -o 'set_min_size([0-9]*, [0-9]*)' "$work/protocol" | tail -1 | tr -dc '0-9,')
max=$(grep -o 'set_max_size([0-9]*, [0-9]*)' "$work/protocol" | tail -1 | tr -dc '0-9,')
[[ -n "$min" && "$min" == "$max" && "$min" != "0,0" ]] || fail "not a fixed size: min $min, max $max"

kill -TERM "$app"
until_true eval '! kill -0 "$app" 2>/dev/null' || fail "SIGTERM did not end the program"
status=0
wait "$app" || status=$?
app=
[[ $status -eq 0 ]] || fail "exit code $status"
grep -q '^a b       ' "$work/run/Tabrix.dat" || fail "the close did not save"
echo "Wayland: title, app ID org.tabrix.Tabrix, fixed size $min, a close that saves, exit code 0"
