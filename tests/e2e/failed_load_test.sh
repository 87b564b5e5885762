#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A load that fails part-way in the real program (a preload fails its read
# of Tabrix.dat after the first 256 KiB with EIO): the error box, the window
# with the records read so far, and at the close the whole old list kept in
# Tabrix.dat.bak, with no further box, before the window's table is saved.
# Then the same load, a text pasted, and a kill: the next start has the
# text, and leaves no journal.
#   failed_load_test.sh PROGRAM PRELOAD
set -uo pipefail
program=$(realpath "$1")
preload=$(realpath "$2")
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
fail() { echo "FAIL: $*"; exit 1; }

# Starts the program on $dir/Tabrix.dat, its read failing part-way, answers
# the load's error box and waits for the window ($app, $id).
start_failing() {
  (cd "$dir" && TABRIX_FAIL_READ=Tabrix.dat LD_PRELOAD="$preload" exec "$program" >/dev/null 2>&1) &
  app=$!
  pids+=("$app")
  local box
  box=$(window '^tabrix$') || fail "no error box for the failed load"
  activate "$box" || fail "the box never became active"
  xdotool key Return
  id=$(window 'База данных') || fail "no window after the box"
  activate "$id" || fail "the window never became active"
}

dir="$work/run"
mkdir "$dir"
awk 'BEGIN { for (i = 1; i <= 30000; i++) printf "surname%d name%d\r\n", i, i }' >"$dir/Tabrix.dat"
cp "$dir/Tabrix.dat" "$work/old"
start_failing
xdotool key --clearmodifiers alt+F4
until_true eval '! kill -0 "$app" 2>/dev/null' || fail "the close did not end the program"
status=0
wait "$app" || status=$?
# A box at the close would have kept the program from ending above.
[[ $status -eq 0 ]] || fail "exit code $status"
cmp -s "$work/old" "$dir/Tabrix.dat.bak" || fail "the old list is not in Tabrix.dat.bak"
saved=$(wc -l <"$dir/Tabrix.dat")
((saved > 0 && saved < 30000)) || fail "Tabrix.dat holds $saved lines, not the part that was read"
echo "a failed load: the box, the part read, and at the close the old list in Tabrix.dat.bak ($saved of 30000 records saved)"

# The same load, a text typed after the box, and the program killed as soon
# as its journal has the text: its journal then keeps the part read whole,
# written beside the window. The next start finds the text in the list (the
# journal in place: completed as the close would have saved) or, killed in
# the moment before, in the copy beside it; no journal is left either way.
rm -f "$dir"/Tabrix.dat*
cp "$work/old" "$dir/Tabrix.dat"
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
start_failing
# Pasted, so that the journal holds the text in one change to look for.
printf zqxw >"$work/paste"
xclip -quiet -selection clipboard -i "$work/paste" 2>/dev/null &
pids+=("$!")
until_true eval 'xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q STRING' ||
  fail "xclip never owned the clipboard"
# Off the titles' row, which the failed load leaves current, onto a record.
xdotool key --clearmodifiers Down F2 End ctrl+v Return
until_true eval 'grep -qs zqxw "$XDG_STATE_HOME"/tabrix/*.journal' || fail "the journal never took the text"
kill -KILL "$app"
wait "$app" 2>/dev/null
(cd "$dir" && exec "$program" >"$work/second.log" 2>&1) &
app=$!
pids+=("$app")
window 'База данных' >/dev/null || fail "no window at the next start: $(cat "$work/second.log")"
kill -TERM "$app"
until_true eval '! kill -0 "$app" 2>/dev/null' || fail "SIGTERM did not end the program"
wait "$app" 2>/dev/null
kept=$(grep -Els 'surname[12]zqxw' "$dir"/Tabrix.dat "$dir"/Tabrix.dat.recovered* | head -1)
[[ -n $kept ]] || fail "the text typed after the failed load is neither in the list nor beside it"
left=$(find "$XDG_STATE_HOME/tabrix" -type f | wc -l)
((left == 0)) || fail "$left files left in the state folder"
echo "killed after a failed load and a text typed: the text in $(basename "$kept"), no journal left"
