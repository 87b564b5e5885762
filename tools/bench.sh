#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them, and prints each figure's
# ratio to the floor measured in the same run.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$source_dir/build-bench"

"$source_dir/tools/deps.sh" test
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
# The benchmarks with counters (the cold loads) run on their own: a CSV
# report holds one set of counters.
run() {
  "$build_dir/bench/tabrix_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv "$@" 2>/dev/null
}
{ run --benchmark_filter=-Cold "$@"; run --benchmark_filter=Cold "$@"; } | awk -F, '
  # Each benchmark names its floor in its label ("floor BM_X/N"); counters
  # follow the error columns.
  /^name,/ { split($0, header, ","); next }
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    # CPU time, but the time a benchmark measures itself (in a forked child)
    # where it does.
    manual = sub(/\/manual_time$/, "", name)
    time[name] = manual ? $3 : $4; unit[name] = $5; order[++n] = name
    label = $8; gsub(/"/, "", label)
    if (label ~ /^floor /) floor[name] = substr(label, 7)
    extra[name] = ""
    for (i = 11; i <= NF; ++i) {
      counter = header[i]; gsub(/"/, "", counter)
      extra[name] = extra[name] sprintf("  %s=%.3g", counter, $i)
    }
  }
  END {
    for (i = 1; i <= n; ++i) {
      name = order[i]; line = sprintf("%-30s %12.3f %s", name, time[name], unit[name])
      if (name in floor && floor[name] in time)
        line = line sprintf("   %.2f x %s", time[name] / time[floor[name]], floor[name])
      print line extra[name]
    }
  }'
