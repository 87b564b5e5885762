#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The display going away while the window is open: the X server killed
# (Xvfb), then the Wayland compositor killed (weston). The list is saved as
# at the end of a session, or kept in a recovery copy where the save fails,
# and the program ends with the exit code of a SIGHUP: 0 saved, 1 kept.
#   display_loss_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp1251() { printf '%b' "$1" | iconv -f utf-8 -t cp1251; }

# Waits for process $1 (a child of this shell) to end; its exit code in $code.
await_exit() {
  code=running
  until_true eval "! kill -0 $1 2>/dev/null" || return
  code=0
  wait "$1" || code=$?
}

# X11: an edit typed into a cell, not saved, then the server killed.
x11_case() {  # case: saved | kept (the folder gone, the save fails)
  start_x_session
  local server=${x_session_pids[-1]}
  pids+=("$server")
  local dir="$work/x11-$1"
  mkdir -p "$dir"
  cp1251 'Петров Иван\r\n' >"$dir/Tabrix.dat"
  (cd "$dir" && exec "$program" >"$work/x11-$1.out" 2>&1) &
  local app=$!
  pids+=("$app")
  local id
  id=$(window 'База данных') || { fail "x11 $1: no window"; return; }
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key --delay 20 F2 End z z
  # Keys are read in order: once the search dialog is there, the edit is in
  # the cell.
  xdotool key F7
  window 'Поиск по базе данных' >/dev/null || { fail "x11 $1: no search dialog"; return; }
  xdotool key Escape
  until_true no_window 'Поиск по базе данных' || { fail "x11 $1: the dialog stayed"; return; }
  [[ $1 == kept ]] && rm -rf "$dir"
  kill -KILL "$server"
  wait "$server" 2>/dev/null
  await_exit "$app"
  case $1 in
    saved)
      [[ $code == 0 ]] || fail "x11 saved: exit code $code"
      iconv -f cp1251 -t utf-8 <"$dir/Tabrix.dat" | grep -q '^Петровzz *Иван' ||
        fail "x11 saved: the edit is not in the list: $(iconv -f cp1251 -t utf-8 <"$dir/Tabrix.dat")" ;;
    kept)
      [[ $code == 1 ]] || fail "x11 kept: exit code $code"
      local copy
      copy=$(find "$XDG_DATA_HOME/tabrix/recovered" -type f 2>/dev/null | head -1)
      [[ -n "$copy" ]] && iconv -f cp1251 -t utf-8 <"$copy" | grep -q '^Петровzz *Иван' ||
        fail "x11 kept: no recovery copy with the edit: $(cat "$work/x11-$1.out")" ;;
  esac
  echo "X11, $1: exit code $code"
}
x11_case saved
x11_case kept

# Wayland: no keys can be sent there, so the list is one that any save
# rewrites (spaced as no save writes it): the compositor killed, it is saved.
wayland_case() {
  command -v weston >/dev/null || { echo "skipped Wayland: weston missing (package weston)"; return; }
  [[ -n "$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null)" ]] ||
    { echo "skipped Wayland: Qt's wayland platform missing (package qt6-wayland)"; return; }
  local runtime="$work/runtime"
  mkdir -m 0700 "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-loss \
    --idle-time=0 >"$work/weston.log" 2>&1 &
  local compositor=$!
  pids+=("$compositor")
  until_true test -S "$runtime/wayland-loss" || { fail "weston did not start"; return; }
  local dir="$work/wayland"
  mkdir "$dir"
  printf 'a b\r\n' >"$dir/Tabrix.dat"
  (cd "$dir" && XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-loss QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=client DISPLAY='' exec "$program" >/dev/null 2>"$work/protocol") &
  local app=$!
  pids+=("$app")
  until_true grep -q 'xdg_toplevel@[0-9]*\.set_title' "$work/protocol" || { fail "wayland: no window"; return; }
  kill -KILL "$compositor"
  wait "$compositor" 2>/dev/null
  await_exit "$app"
  [[ $code == 0 ]] || fail "wayland: exit code $code"
  grep -q '^a b       ' "$dir/Tabrix.dat" ||
    fail "wayland: the list was not saved: $(grep -v '^\[' "$work/protocol" | tail -3)"
  echo "Wayland: exit code $code"
}
wayland_case

[[ $failures -eq 0 ]]
