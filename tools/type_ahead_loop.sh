#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How often the keys typed ahead of a box go astray on a busy machine: the
# type-ahead scenarios RUNS times (default 50) against PROGRAM, with BUSY
# busy loops (default 2) beside them; prints each failure with what its
# scenario saw, and the failures of each.
#   type_ahead_loop.sh PROGRAM [RUNS] [BUSY]
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "$1")
runs=${2:-50}
busy=${3:-2}
busy_pids=()
for _ in $(seq "$busy"); do yes >/dev/null & busy_pids+=($!); done
trap 'kill "${busy_pids[@]}" 2>/dev/null' EXIT
log=$(mktemp)
for _ in $(seq "$runs"); do
  TABRIX_SCENARIOS='keys typed ahead' bash "$source_dir/tests/e2e/scenarios.sh" "$program" >>"$log" 2>&1
done
# Each failure with what its scenario printed before it.
awk '/^    / { seen = seen $0 "\n"; next } /^FAIL / { printf "%s%s\n", seen, $0 } { seen = "" }' "$log"
for case in found not-found escape edit; do
  failed=$(grep -c "^FAIL keys typed ahead of the search dialog ($case)" "$log")
  echo "$case: $failed of $runs failed"
done
rm -f "$log"
