#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Copies the source tree into a new folder: the files under version control
# and the new ones that are not ignored (never a build folder or the
# repository itself). Without git, every file but the build folders.
#   source_files.sh SOURCE_DIR COPY_DIR
set -euo pipefail
source_dir=$1
copy=$2
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _) |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
fi
