#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the unit tests with the documented preconditions checked and the
# standard library's own checks on (the debug preset: -O1,
# _GLIBCXX_ASSERTIONS) and runs them.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" debug)

"$source_dir/tools/deps.sh" test
cd "$source_dir"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --test-dir "$build_dir" --output-on-failure -j2 -L unit
