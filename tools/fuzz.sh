#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time (seconds,
# default 60) from its seed corpus in tests/fuzz/corpus. A crash stops the
# run with the input saved under build-fuzz/crashes/; keep it in the corpus
# as a regression once the fault is fixed.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" fuzz)
seconds="${1:-60}"

"$source_dir/tools/deps.sh" test
cd "$source_dir"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p "$build_dir/crashes"
for target in load parts table journal; do
  work=$(mktemp -d)
  echo "fuzzing $target for ${seconds}s"
  status=0
  "$build_dir/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build_dir/crashes/${target}-" \
    "$work" "$source_dir/tests/fuzz/corpus/$target" 2>"$build_dir/${target}_fuzzer.log" || status=$?
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build_dir/${target}_fuzzer.log" || true
  rm -rf "$work"
  if [[ $status -ne 0 ]]; then
    tail -40 "$build_dir/${target}_fuzzer.log" >&2
    echo "$target fuzzer failed; the input is in $build_dir/crashes/" >&2
    exit 1
  fi
done
