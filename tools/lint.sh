#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The checks the tree keeps by itself: every shell script parses, with no
# warning from shellcheck; every C++ file formatted by .clang-format; every
# file under its licence (reuse lint, and an SPDX header in each file that
# can carry one); clang-tidy's checks of .clang-tidy clean on the project's
# own sources.
# Needs the compile database of a build (default the test preset's, which
# tools/test.sh makes).
#   lint.sh [BUILD_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$("$source_dir/tools/preset_dir.sh" test)}
cd "$source_dir"

mapfile -t scripts < <(git ls-files '*.sh' '.ci/run' 'data/*.in' 'debian/tests/*' | grep -v -e '\.desktop\.in$' -e '^debian/tests/control$')
for script in "${scripts[@]}"; do bash -n "$script"; done
# Warnings and errors; the sourced files are followed from each script.
shellcheck -x --source-path=SCRIPTDIR -S warning "${scripts[@]}"
echo "shell: ${#scripts[@]} scripts parse, shellcheck clean"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} files as .clang-format lays them out"

bash tools/check_includes.sh

# Free to share: every file says under what terms (REUSE), and every file
# that can carry a comment says so itself, in its first lines, so that a
# new source without its header fails here rather than passing through
# .reuse/dep5, which is kept for pictures, seed inputs and pages.
reuse lint >/dev/null || { reuse lint >&2; exit 1; }
mapfile -t licensed < <(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.xml' '*.in' '*CMakeLists.txt' \
                          '.ci/run' 'debian/rules' 'debian/control' 'debian/tests/*' 'data/tabrix.1')
unlicensed=0
tag='SPDX-License''-Identifier'  # in two, so that reuse does not take it for this file's own
for file in "${licensed[@]}"; do
  if ! head -n 4 "$file" | grep -q "$tag: "; then
    echo "$file: no $tag in its first lines" >&2
    unlicensed=1
  fi
done
((unlicensed == 0)) || exit 1
echo "licence: reuse lint clean, ${#licensed[@]} files with their own SPDX header"

[[ -f "$build_dir/compile_commands.json" ]] ||
  { echo "no compile database in $build_dir: run tools/test.sh first" >&2; exit 1; }
mapfile -t units < <(git ls-files '*.cpp')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet 2>/dev/null
echo "clang-tidy: ${#units[@]} files clean"

# The layers keep every function short enough to read at once: no more
# than 50 lines.
mapfile -t short < <(git ls-files 'platform/*.cpp' 'table/*.cpp' 'storage/*.cpp' 'util/*.cpp')
printf '%s\n' "${short[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet \
  --checks='-*,readability-function-size' --warnings-as-errors='*' \
  --config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 50}]}' 2>/dev/null
echo "function size: ${#short[@]} files of platform/, table/, storage/ and util/ within 50 lines a function"
