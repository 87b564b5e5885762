#!/usr/bin/env bash
# Start-up of Tabrix to its mapped main window against a bare Qt main window
# with a one-item menu bar, both on a fresh Xvfb, in the same run: the
# medians of RUNS starts each (default 21) and their ratio.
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
printf 'a b c d e\r\n' >"$work/Tabrix.dat"  # a load without an error box

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() { for _ in $(seq "$runs"); do (cd "$work" && "$build_dir/bench/startup_probe" "$@" 2>/dev/null); done | median; }
bare=$(measure "$build_dir/bench/bare_window")
tabrix=$(measure "$build_dir/app/tabrix")
echo "bare Qt window: $bare us, tabrix: $tabrix us, ratio $(awk "BEGIN { printf \"%.2f\", $tabrix / $bare }")"
