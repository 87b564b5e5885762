#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up of Tabrix to its mapped main window against a bare Qt main window
# with a one-item menu bar, both on a fresh Xvfb, with a list of one record,
# a full list of 65,535 and a list of 1,000,000, and the full list with the
# journal of a killed session to complete: the medians of RUNS starts each
# (default 21) and their ratios. The starts are interleaved, one of
# each in every round, so that a machine that slows down or speeds up
# during the run weighs on every figure alike.
set -euo pipefail
runs=${1:-21}
# shellcheck source=startup_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup_setup.sh" million

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mkdir "$work/times"
# start NAME FOLDER PROGRAM: one start of PROGRAM in FOLDER, its time to the
# mapped window appended to $work/times/NAME. The probe kills the program
# once its window is mapped: the journal it leaves goes first.
start() {
  rm -f "$XDG_STATE_HOME"/tabrix/*.journal
  (cd "$2" && "$build_dir/bench/startup_probe" "$3" 2>/dev/null) >>"$work/times/$1" || true
}

# The journal a session on the full list left when it was killed after a
# key, and the list as it was: put back before each start that completes it.
mkdir "$work/journalled"
cp "$work/full/Tabrix.dat" "$work/journalled/Tabrix.dat"
(cd "$work/journalled" && exec "$build_dir/app/tabrix" >/dev/null 2>&1) &
session=$!
# No window manager here: the keyboard goes to the window by focus.
id=$(window 'База данных') && xdotool windowfocus --sync "$id" && xdotool key F2 End z
until_true eval '[[ "$(tail -c 1 "$XDG_STATE_HOME"/tabrix/*.journal 2>/dev/null | tr -d "\0")" == z ]]' ||
  { echo "no journal of the session" >&2; exit 1; }
kill -KILL "$session"
wait "$session" 2>/dev/null || true
journal=$(ls "$XDG_STATE_HOME"/tabrix/*.journal)
cp "$journal" "$work/journal"
start_completing() {
  cp "$work/full/Tabrix.dat" "$work/journalled/Tabrix.dat"
  cp "$work/journal" "$journal"
  (cd "$work/journalled" && "$build_dir/bench/startup_probe" "$build_dir/app/tabrix" 2>/dev/null) \
    >>"$work/times/completing" || true
}
for _ in $(seq "$runs"); do
  start bare "$work/one" "$build_dir/bench/bare_window"
  start one "$work/one" "$build_dir/app/tabrix"
  start full "$work/full" "$build_dir/app/tabrix"
  start million "$work/million" "$build_dir/app/tabrix"
  start_completing
done
bare=$(median <"$work/times/bare")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $bare }"; }
echo "bare Qt window: $bare us"
for list in "one:one record" "full:65,535 records" "million:1,000,000 records" \
  "completing:65,535 records and a killed session's journal to complete"; do
  figure=$(median <"$work/times/${list%%:*}")
  echo "tabrix, ${list#*:}: $figure us, $(ratio "$figure") x the bare window"
done
