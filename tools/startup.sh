#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up of Tabrix to its mapped main window against a bare Qt main window
# with a one-item menu bar, both on a fresh Xvfb, with a list of one record,
# a full list of 65,535 and a list of 1,000,000: the medians of RUNS starts
# each (default 21) and their ratios. The starts are interleaved, one of
# each in every round, so that a machine that slows down or speeds up
# during the run weighs on every figure alike.
set -euo pipefail
runs=${1:-21}
# shellcheck source=startup_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup_setup.sh" million

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mkdir "$work/times"
# start NAME FOLDER PROGRAM: one start of PROGRAM in FOLDER, its time to the
# mapped window appended to $work/times/NAME.
start() {
  (cd "$2" && "$build_dir/bench/startup_probe" "$3" 2>/dev/null) >>"$work/times/$1" || true
}
for _ in $(seq "$runs"); do
  start bare "$work/one" "$build_dir/bench/bare_window"
  start one "$work/one" "$build_dir/app/tabrix"
  start full "$work/full" "$build_dir/app/tabrix"
  start million "$work/million" "$build_dir/app/tabrix"
done
bare=$(median <"$work/times/bare")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $bare }"; }
echo "bare Qt window: $bare us"
for list in "one:one record" "full:65,535 records" "million:1,000,000 records"; do
  figure=$(median <"$work/times/${list%%:*}")
  echo "tabrix, ${list#*:}: $figure us, $(ratio "$figure") x the bare window"
done
