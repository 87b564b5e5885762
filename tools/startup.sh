#!/usr/bin/env bash
# Start-up of Tabrix to its mapped main window against a bare Qt main window
# with a one-item menu bar, both on a fresh Xvfb, in the same run, with a
# list of one record and with a full list of 65,535: the medians of RUNS
# starts each (default 21) and their ratios.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$source_dir/build-bench"
runs=${1:-21}

"$source_dir/tools/deps.sh" test
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)

source "$source_dir/tests/e2e/x_session.sh"
work=$(mktemp -d)
trap 'for x in "${x_session_pids[@]}"; do kill "$x" 2>/dev/null; done; rm -rf "$work"' EXIT
start_x_session
mkdir "$work/one" "$work/full"
printf 'a b c d e\r\n' >"$work/one/Tabrix.dat"  # a load without an error box
# A full list: 65,535 records of everyday lengths, surnames drawn from 300.
awk 'BEGIN { srand(1); for (i = 1; i <= 65535; i++)
  printf "Surname%d Name%d Patronymic%d 555-%02d-%02d st._Lesnaya,_%d\r\n",
         int(rand() * 300), int(rand() * 60), int(rand() * 60), i % 100, i % 97, i % 120 }' \
  >"$work/full/Tabrix.dat"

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
