#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the toolkit-free unit tests with ThreadSanitizer and runs them: the
# list read in parts on threads of their own, and the early load beside the
# toolkit's start. A data race fails the test it shows in.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" threads)

"$source_dir/tools/deps.sh" test
cd "$source_dir"
cmake --preset threads >/dev/null
cmake --build --preset threads
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The sanitizer's shadow memory wants the address layout it knows: kernels
# that randomize more of it than it expects are run without the
# randomization.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure -j2 -L unit
