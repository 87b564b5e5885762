#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command's session without a display, as a person meets it through
# a VNC viewer: the window is framed by a window manager, and a key reaches
# it without a click first (Ctrl+S saves). A close request to the session
# saves and ends it.
#   vnc_session_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v Xvnc >/dev/null || { echo "Xvnc missing (package tigervnc-standalone-server)"; exit 77; }
# shellcheck source=x_session.sh
source "$source_dir/tests/e2e/x_session.sh"
work=$(mktemp -d)
session=
# The session runs in a process group of its own, which goes whole at exit.
trap '[[ -n "$session" ]] && kill -KILL -- "-$session" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'a b\r\n' >"$work/Tabrix.dat"  # spaced as no save writes it
(cd "$work" && unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM && exec setsid bash "$source_dir/tools/vnc_session.sh" \
  "$program" >"$work/out" 2>&1) &
session=$!
until_true grep -q vncviewer "$work/out" || fail "the session printed no viewer command: $(cat "$work/out")"
port=$(grep -o '127\.0\.0\.1::[0-9]*' "$work/out" | head -1 | sed 's/.*:://')
export DISPLAY=":$((port - 5900))"

window 'База данных' >/dev/null || fail "no window"
managed() { wmctrl -l 2>/dev/null | grep -q 'База данных'; }
until_true managed || fail "the window has no window manager"
saved() { grep -q '^a b       ' "$work/Tabrix.dat"; }
xdotool key ctrl+s  # no click before it
until_true saved || fail "a key without a click did not reach the window"
printf 'a c\r\n' >"$work/Tabrix.dat"
kill -TERM "$session"
until_true eval '! kill -0 "$session" 2>/dev/null' || fail "the session did not end"
wait "$session" || fail "exit code $?"
grep -q '^a b ' "$work/Tabrix.dat" || fail "the close did not save"
echo "the headless session: a framed window, keys without a click, a close that saves"
