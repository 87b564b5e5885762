#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A load that fails part-way in the real program (a preload fails its read
# of Tabrix.dat after the first 256 KiB with EIO): the error box, the window
# with the records read so far, and at the close the whole old list kept in
# Tabrix.dat.bak, with no further box, before the window's table is saved.
#   failed_load_test.sh PROGRAM PRELOAD
set -uo pipefail
program=$(realpath "$1")
preload=$(realpath "$2")
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
fail() { echo "FAIL: $*"; exit 1; }

dir="$work/run"
mkdir "$dir"
awk 'BEGIN { for (i = 1; i <= 30000; i++) printf "surname%d name%d\r\n", i, i }' >"$dir/Tabrix.dat"
cp "$dir/Tabrix.dat" "$work/old"
(cd "$dir" && TABRIX_FAIL_READ=Tabrix.dat LD_PRELOAD="$preload" exec "$program" >/dev/null 2>&1) &
app=$!
pids+=("$app")
box=$(window '^tabrix$') || fail "no error box for the failed load"
activate "$box" || fail "the box never became active"
xdotool key Return
id=$(window 'База данных') || fail "no window after the box"
activate "$id" || fail "the window never became active"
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
