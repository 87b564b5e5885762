#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them, and prints each figure's
# ratio to the floor measured in the same run.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$source_dir/build-bench"

"$source_dir/tools/deps.sh" test
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABRIX_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target tabrix_bench >/dev/null
"$build_dir/bench/tabrix_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv "$@" 2>/dev/null | awk -F, '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    time[name] = $4; unit[name] = $5; order[++n] = name
  }
  END {
    pairs["BM_GridRepaint/65535"] = "BM_GridRepaint/10"
    pairs["BM_GridRepaint/20"] = "BM_GridRepaint/10"
    pairs["BM_LoadBase/65535"] = "BM_ReadFloor/65535"
    pairs["BM_SaveBase/65535"] = "BM_WriteFloor/65535"
    pairs["BM_SortByColumn/65535"] = "BM_StableSortFloor/65535"
    pairs["BM_Search/65535"] = "BM_MemmemFloor/65535"
    for (i = 1; i <= n; ++i) {
      name = order[i]; line = sprintf("%-28s %12.3f %s", name, time[name], unit[name])
      if (name in pairs && pairs[name] in time)
        line = line sprintf("   %.2f x %s", time[name] / time[pairs[name]], pairs[name])
      print line
    }
  }'
