#!/usr/bin/env bash
# Start-up of Tabrix to its mapped main window against a bare Qt main window
# with a one-item menu bar, both on a fresh Xvfb, in the same run, with a
# list of one record and with a full list of 65,535: the medians of RUNS
# starts each (default 21) and their ratios.
set -euo pipefail
runs=${1:-21}
# shellcheck source=startup_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup_setup.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# measure FOLDER PROGRAM: the median start-up of PROGRAM in FOLDER.
measure() {
  local folder=$1
  shift
  for _ in $(seq "$runs"); do (cd "$folder" && "$build_dir/bench/startup_probe" "$@" 2>/dev/null); done | median
}
bare=$(measure "$work/one" "$build_dir/bench/bare_window")
one=$(measure "$work/one" "$build_dir/app/tabrix")
full=$(measure "$work/full" "$build_dir/app/tabrix")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $bare }"; }
echo "bare Qt window: $bare us"
echo "tabrix, one record: $one us, $(ratio "$one") x the bare window"
echo "tabrix, 65,535 records: $full us, $(ratio "$full") x the bare window"
