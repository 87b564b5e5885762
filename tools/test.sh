#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Tabrix with its tests and benchmarks, and
# runs the whole test suite. Needs no display.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" test)

"$source_dir/tools/deps.sh" test
cd "$source_dir"
cmake --preset test >/dev/null
cmake --build --preset test
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure -j2 \
  --output-junit "$build_dir/junit.xml" "$@" || status=$?
bash "$source_dir/tools/skipped.sh" "$build_dir/junit.xml"  # and why
# What the fault and kill tests saw, whether or not they passed.
grep -hE '^(save: |load: |libfiu: |journal: |package build, |SIGKILL during saves|SIGTERM/SIGHUP/SIGINT)' \
  "$build_dir/Testing/Temporary/LastTest.log" || true
exit "$status"
