#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it. Leaks are reported for the
# toolkit-free tests; the GUI and end-to-end tests run with leak detection
# off, since the toolkit's libraries keep caches alive until exit. The
# install and package tests are left to the normal build.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" sanitize)

"$source_dir/tools/deps.sh" test
cd "$source_dir"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$build_dir" --output-on-failure -j2 -L '^(unit|fuzz)$'
# A preload cannot come before the sanitizers' runtime. The program runs
# several times slower here: the end-to-end deadlines grow with it.
TABRIX_E2E_TIME_SCALE=5 ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$build_dir" --output-on-failure -j2 -L '^(gui|e2e)$' \
  -LE '^preload$'
