#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Tabrix and starts it in the current
# directory (where it keeps Tabrix.dat). Without a display it serves the
# window over VNC to this machine only (tools/vnc_session.sh).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$source_dir/tools/preset_dir.sh" release)

"$source_dir/tools/deps.sh" run
(cd "$source_dir" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)

program="$build_dir/app/tabrix"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$source_dir/tools/vnc_session.sh" "$program"
fi
exec "$program"
