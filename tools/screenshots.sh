#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of docs/ anew: the main window over a list of five,
# at scale 1 (docs/tabrix.png) and 2 (docs/tabrix-hidpi.png), on a screen of
# their size under Xvfb and openbox, as a user sees it. With --compare, says
# of each whether it equals the one in docs/ pixel for pixel, and writes the
# differing pixels to OUTDIR/*-difference.png.
#   screenshots.sh PROGRAM OUTDIR [--compare]
set -uo pipefail
program=$(realpath "$1")
out=$(realpath "$2")
compare=false
[[ ${3:-} == --compare ]] && compare=true
docs=$(cd "$(dirname "${BASH_SOURCE[0]}")/../docs" && pwd)
mkdir -p "$out"
status=0

# The list the screenshots show.
list() {
  printf '%s\r\n' \
    'Орлова Анна Сергеевна 555-12-34 ул._Лесная,_5' \
    'Беляев Игорь Петрович _ пр._Мира,_д._10,_кв._125' \
    'Иванов Олег Петрович 555-77-01 ул._Садовая,_12' \
    'Смирнова Мария Ивановна 555-31-90 ул._Мира,_3' \
    'Кузнецов Павел Андреевич 555-44-18 пер._Тихий,_7' | iconv -f utf-8 -t cp1251
}

# One screenshot: $1 its name, $2 the screen, $3 the scale.
shoot() (
  export TABRIX_SCREEN=$2
  # shellcheck source=../tests/e2e/x_session.sh
  source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x_session.sh"
  begin_x_test --window-manager
  list >"$work/Tabrix.dat"
  (cd "$work" && QT_SCALE_FACTOR=$3 exec "$program" >/dev/null 2>&1) &
  pids+=($!)
  window 'База данных' >/dev/null || { echo "$1: no window" >&2; exit 1; }
  # Taken once two in a row are the same: the window is painted and still.
  local shot="$out/$1.png" before="$work/before.png"
  import -window root "$before"
  until_true eval "import -window root '$shot' && cmp -s '$shot' '$before' || { cp '$shot' '$before'; false; }" ||
    { echo "$1: the picture did not settle" >&2; exit 1; }
  if $compare; then
    local differing
    differing=$(compare -metric AE "$shot" "$docs/$1.png" "$out/$1-difference.png" 2>&1 >/dev/null)
    echo "$1: $differing pixels differ from docs/$1.png"
    [[ $differing == 0 ]] || exit 1
  fi
)

shoot tabrix 600x580 1 || status=1
shoot tabrix-hidpi 1180x1140 2 || status=1
exit "$status"
