#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in release mode, runs them, and prints each figure's
# ratio to the floor measured in the same run.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" bench)

"$source_dir/tools/deps.sh" test
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
# Google Benchmark's JSON report: the medians of five repetitions, each with
# its counters, read by name (tools/bench_report.py).
"$build_dir/bench/tabrix_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out_format=json --benchmark_out="$build_dir/bench.json" "$@" \
  >/dev/null 2>&1
python3 "$source_dir/tools/bench_report.py" "$build_dir/bench.json"
