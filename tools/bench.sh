#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them, and prints each figure's
# ratio to the floor measured in the same run.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$source_dir/build-bench"

"$source_dir/tools/deps.sh" test
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
"$build_dir/bench/tabrix_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv "$@" 2>/dev/null | awk -F, '
  # Each benchmark names its floor in its label ("floor BM_X/N").
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    time[name] = $4; unit[name] = $5; order[++n] = name
    label = $8; gsub(/"/, "", label)
    if (label ~ /^floor /) floor[name] = substr(label, 7)
  }
  END {
    for (i = 1; i <= n; ++i) {
      name = order[i]; line = sprintf("%-28s %12.3f %s", name, time[name], unit[name])
      if (name in floor && floor[name] in time)
        line = line sprintf("   %.2f x %s", time[name] / time[floor[name]], floor[name])
      print line
    }
  }'
