# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the start-up scripts: builds the bench preset, starts a fresh
# Xvfb (begin_x_test), and writes the lists they start on: $work/one (one
# record), $work/full (65,535 records of everyday lengths, surnames drawn
# from 300) and, with an argument "million", $work/million (1,000,000 of
# them). Sets source_dir, build_dir and work; removes it all on exit.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034  # for the script that sources this one
build_dir=$("$source_dir/tools/preset_dir.sh" bench)

"$source_dir/tools/deps.sh" test
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)

# shellcheck source=../tests/e2e/x_session.sh
source "$source_dir/tests/e2e/x_session.sh"
begin_x_test
mkdir "$work/one" "$work/full"
printf 'a b c d e\r\n' >"$work/one/Tabrix.dat"  # a load without an error box
startup_list() {
  awk -v n="$1" 'BEGIN { srand(1); for (i = 1; i <= n; i++)
    printf "Surname%d Name%d Patronymic%d 555-%02d-%02d st._Lesnaya,_%d\r\n",
           int(rand() * 300), int(rand() * 60), int(rand() * 60), i % 100, i % 97, i % 120 }'
}
startup_list 65535 >"$work/full/Tabrix.dat"
if [[ "${1:-}" == million ]]; then
  mkdir "$work/million"
  startup_list 1000000 >"$work/million/Tabrix.dat"
fi
