#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the build folder of a configure preset, as CMakePresets.json gives
# it (the preset's own binaryDir, else the hidden base preset's, with
# ${sourceDir} and ${presetName} expanded), so that no script names a build
# folder itself. The presets keep one key a line, as written there.
#   preset_dir.sh PRESET
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$(awk -v want="$1" '
  /^  "buildPresets"/ { exit }
  /"name": *"/ { name = $0; sub(/.*"name": *"/, "", name); sub(/".*/, "", name) }
  /"binaryDir": *"/ { dir = $0; sub(/.*"binaryDir": *"/, "", dir); sub(/".*/, "", dir); dirs[name] = dir }
  END { print (want in dirs) ? dirs[want] : dirs["base"] }
' "$source_dir/CMakePresets.json")
grep -q "\"name\": \"$1\"" "$source_dir/CMakePresets.json" || { echo "no preset $1" >&2; exit 2; }
folder=${folder//'${sourceDir}'/$source_dir}
echo "${folder//'${presetName}'/$1}"
