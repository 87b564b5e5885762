#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints each test that a ctest run skipped, with the reason it gave, from
# the run's JUnit report (ctest --output-junit).
#   skipped.sh JUNIT_FILE
set -euo pipefail
[[ -f "$1" ]] || exit 0
awk '
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = 0; reason = ""; afterMark = 0; first = ""; inOutput = 0
  }
  /<skipped / { skipped = 1 }
  /<system-out>/ { inOutput = 1; sub(/.*<system-out>/, "") }
  inOutput {
    line = $0
    if (line ~ /<\/system-out>/) { inOutput = 0; sub(/<\/system-out>.*/, "", line) }
    if (afterMark && reason == "") reason = line
    else if (line ~ /: Skipped$/) afterMark = 1
    else if (first == "" && line != "" && line !~ /^(Running main|Note: |\[)/) first = line
  }
  /<\/testcase>/ { if (skipped) printf "skipped %s: %s\n", name, (reason != "" ? reason : first) }
' "$1"
