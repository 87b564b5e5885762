#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# With the package installed: a list opens from the file manager where it
# lies. A file named Tabrix.dat is a list of its own type, which the desktop
# entry opens (gio open, as a file manager's double click does): the window
# works on that folder's list; one window per list, two lists two windows;
# a folder with spaces or a name that is not UTF-8 opens too; a file of
# another name, one that is gone, a folder that cannot be entered: the
# launcher says why and opens no window. On an X server of its own, with a
# fresh home and XDG folders of its own.
#   file_manager_test.sh
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
launcher=/usr/libexec/tabrix/tabrix-menu
[[ -x $launcher && -f /usr/share/applications/org.tabrix.Tabrix.desktop ]] ||
  { echo "the package is not installed"; exit 77; }
# shellcheck source=../e2e/x_session.sh
source "$source_dir/tests/e2e/x_session.sh"
work=$(mktemp -d)
chmod 755 "$work"  # an unprivileged user's case below walks through it
# The processes named $1 on this test's X server: not a program another
# test or a user runs beside it.
ours() {
  local pid
  for pid in $(pgrep -x "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$pid"
  done
}
cleanup() {
  [[ -n ${DISPLAY:-} ]] && for pid in $(ours tabrix) $(ours xmessage); do kill -KILL "$pid" 2>/dev/null; done
  [[ ${#x_session_pids[@]} -gt 0 ]] && kill "${x_session_pids[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp1251() { printf '%b' "$1" | iconv -f utf-8 -t cp1251; }

start_x_session --window-manager
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS=/usr/local/share:/usr/share
export XDG_CURRENT_DESKTOP=GNOME  # xdg-mime asks gio, as a GNOME desktop does
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cp1251 'Домашний Список\r\n' >"$HOME/Tabrix.dat"

a="$work/group A"                        # spaces
b="$work/$(printf 'group-\xc8\xc2\xff')"  # Windows-1251 bytes, not UTF-8
for folder in "$a" "$b"; do mkdir -p "$folder"; done
cp1251 'Петров Иван\r\n' >"$a/Tabrix.dat"
cp1251 'Сидоров Пётр\r\n' >"$b/Tabrix.dat"

type=$(xdg-mime query filetype "$a/Tabrix.dat")
[[ $type == application/x-tabrix-list ]] || fail "xdg-mime: Tabrix.dat is $type"
entry=$(xdg-mime query default application/x-tabrix-list)
[[ $entry == org.tabrix.Tabrix.desktop ]] || fail "xdg-mime: a list opens with '$entry'"

programs() { ours tabrix | sort; }
program_in() {  # the program whose working folder is $1
  local pid
  for pid in $(programs); do
    [[ "$(readlink "/proc/$pid/cwd")" == "$1" ]] && { echo "$pid"; return 0; }
  done
  return 1
}
count_is() { [[ $(programs | wc -l) -eq $1 ]]; }
window_of() { xdotool search --onlyvisible --pid "$1" --name 'База данных' 2>/dev/null | head -1; }

gio open "$a/Tabrix.dat" || fail "gio open A"
until_true program_in "$a" >/dev/null || fail "opening A started no program in A's folder ($(for p in $(programs); do readlink "/proc/$p/cwd"; done))"
pid_a=$(program_in "$a")
until_true eval '[[ -n "$(window_of "$pid_a")" ]]' || fail "A's program shows no window"
gio open "$b/Tabrix.dat" || fail "gio open B"
until_true program_in "$b" >/dev/null || fail "opening B started no program in B's folder"
pid_b=$(program_in "$b")
until_true eval '[[ -n "$(window_of "$pid_b")" ]]' || fail "B's program shows no window"
count_is 2 || fail "two lists: $(programs | wc -l) programs"

# A's list again: its window comes to the front, no second program stays.
activate "$(window_of "$pid_b")" || fail "B's window never became active"
gio open "$a/Tabrix.dat" || fail "gio open A again"
active_program_is() { [[ "$(xdotool getactivewindow getwindowpid 2>/dev/null)" == "$1" ]]; }
until_true active_program_is "$pid_a" || fail "opening A again did not raise A's window"
until_true count_is 2 || fail "opening A again: $(programs | wc -l) programs"

# An edit and the close save into A's folder, not the home folder's list.
xdotool key --delay 20 F2 End z z
xdotool key F7  # read in order: once the dialog is there, the edit is in the cell
window 'Поиск по базе данных' >/dev/null || fail "no search dialog in A's window"
xdotool key Escape
until_true no_window 'Поиск по базе данных' || fail "the search dialog stayed"
xdotool key alt+F4
until_true eval '! kill -0 "$pid_a" 2>/dev/null' || fail "A's window did not close"
iconv -f cp1251 -t utf-8 <"$a/Tabrix.dat" | grep -q '^Петровzz' ||
  fail "A's list: $(iconv -f cp1251 -t utf-8 <"$a/Tabrix.dat")"
iconv -f cp1251 -t utf-8 <"$HOME/Tabrix.dat" | tr -d '\r' | grep -qx 'Домашний Список' ||
  fail "the home folder's list was touched"
kill -TERM "$pid_b"
until_true eval '! kill -0 "$pid_b" 2>/dev/null' || fail "B's program did not end"

# What the launcher refuses, with no display (the standard error) and with
# one (a box): no program starts.
mkdir "$work/other" "$work/locked" "$work/gone"
printf 'x\r\n' >"$work/other/notes.txt"
printf 'x\r\n' >"$work/locked/Tabrix.dat"
chmod 0700 "$work/locked"
refused() {  # description, expected text, command...
  local what=$1 text=$2 status=0
  shift 2
  "$@" 2>"$work/said" >/dev/null || status=$?
  [[ $status -ne 0 ]] || fail "$what: the launcher ended with 0"
  grep -q "$text" "$work/said" || fail "$what: said '$(cat "$work/said")'"
  count_is 0 || fail "$what: a program started"
}
refused "another name" 'Tabrix.dat' env -u DISPLAY "$launcher" "$work/other/notes.txt"
refused "a file that is gone" 'нет' env -u DISPLAY "$launcher" "$work/gone/Tabrix.dat"
refused "a folder that cannot be entered" 'нельзя войти' \
  env -u DISPLAY setpriv --reuid=nobody --regid=nogroup --clear-groups "$launcher" "$work/locked/Tabrix.dat"
"$launcher" "$work/other/notes.txt" 2>/dev/null &
box_launcher=$!
box=$(window '^Tabrix$') || fail "another name, on a display: no box"
[[ -n "${box:-}" ]] && xdotool windowactivate --sync "$box" key Return 2>/dev/null
box_gone() { ! kill -0 "$box_launcher" 2>/dev/null; }
until_true box_gone || fail "the box did not close"
count_is 0 || fail "another name, on a display: a program started"

[[ $failures -eq 0 ]] || exit 1
echo "file manager: Tabrix.dat is application/x-tabrix-list, opened by the entry; a window per list in its own folder (spaces, a name not UTF-8); opened again, raised; refusals said"
