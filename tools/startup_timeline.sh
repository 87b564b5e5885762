#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The timeline of one start-up: when each step of the start is done, in
# milliseconds since the starter forked (medians of RUNS starts, default
# 11), for the bare Qt window and for Tabrix on one record, 65,535 and
# 1,000,000 records, on a fresh Xvfb. The steps are the programs' own marks
# (platform/session/startup_timeline.h) and the window's map as the X server tells
# it; "main" less the fork is the exec and the dynamic loading.
#   startup_timeline.sh [RUNS]
set -euo pipefail
runs=${1:-11}
# shellcheck source=startup_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup_setup.sh" million

# timeline NAME FOLDER PROGRAM: one line per step, "NAME STEP MEDIAN_MS".
timeline() {
  local name=$1 folder=$2 program=$3
  for _ in $(seq "$runs"); do
    (cd "$folder" && "$build_dir/bench/startup_probe" --until "first frame" "$program" \
       2>"$work/marks" >"$work/mapped") || continue
    sed -n 's/^timeline //p' "$work/marks"
    echo "$(cat "$work/mapped") mapped"
  done | awk -v name="$name" '
    { step = $2; for (i = 3; i <= NF; ++i) step = step " " $i
      if (!(step in count)) order[++steps] = step
      values[step, ++count[step]] = $1 }
    END {
      for (s = 1; s <= steps; ++s) {
        step = order[s]; n = count[step]
        for (i = 1; i <= n; ++i) v[i] = values[step, i]
        # insertion sort: a handful of values
        for (i = 2; i <= n; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
        printf "%-22s %-18s %8.1f ms\n", name, step, v[int((n + 1) / 2)] / 1000
      }
    }'
}
timeline "bare window" "$work/one" "$build_dir/bench/bare_window"
timeline "tabrix, 1 record" "$work/one" "$build_dir/app/tabrix"
timeline "tabrix, 65,535" "$work/full" "$build_dir/app/tabrix"
timeline "tabrix, 1,000,000" "$work/million" "$build_dir/app/tabrix"
