#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails the real program's file calls with libfiu's POSIX preload while a
# close request by SIGTERM saves (open, write, fsync, rename, close; ENOSPC,
# EIO, EACCES). The old file must stay byte-identical with no temporary file
# beside it, and the table must not be lost: either the program kept it in a
# recovery file and ended with exit code 1 (a forced close that cannot save),
# or, where the fault failed that too, the error box appeared, the window
# stayed, and once the fault is gone the next close saved and ended with
# exit code 0.
# The program runs with a strdup of its own in front of libfiu's preload
# (PLAIN_STRDUP, tests/e2e/preload/plain_strdup.cpp): libfiu's strdup
# wrapper, called by libfiu under its own lock, can deadlock the program's
# start against a thread that is loading a library.
#   fiu_test.sh PROGRAM PLAIN_STRDUP
set -uo pipefail
program=$(realpath "$1")
plain_strdup=$(realpath "$2")
command -v fiu-run >/dev/null || { echo "fiu-run missing (package fiu-utils)"; exit 77; }
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager

printf 'b   a\r\nc d\r\n' >"$work/old"   # spaced as no save writes it
printf 'b a       \r\nc d       \r\n' >"$work/new"
injected=0  # faults that reached a save: the error box appeared
lost=0
failed=0

# failpoint and errno
cases=(
  "posix/io/oc/open 13"
  "posix/io/rw/write 28"
  "posix/io/rw/write 5"
  "posix/io/sync/fsync 5"
  "posix/io/sync/fsync 28"
  "posix/io/dir/rename 13"
  "posix/io/oc/close 5"
)
for entry in "${cases[@]}"; do
  read -r point err <<<"$entry"
  dir=$(mktemp -d "$work/case.XXXXXX")
  cp "$work/old" "$dir/Tabrix.dat"
  # fiu-run sets LD_PRELOAD to libfiu's libraries; the shell it starts puts
  # the plain strdup in front of them and becomes the program (one process).
  # shellcheck disable=SC2016  # expanded by that shell
  (cd "$dir" && XDG_DATA_HOME="$dir/data" exec fiu-run -x -f "$dir/fiu" \
     sh -c 'LD_PRELOAD="$1 $LD_PRELOAD" exec "$0"' "$program" "$plain_strdup" >/dev/null 2>&1) &
  app=$!
  pids+=("$app")
  id=$(window 'База данных')
  problem=
  if [[ -z "$id" ]]; then
    problem="no window"
  else
    fiu-ctrl -f "$dir/fiu" -c "enable name=$point,failinfo=$err" "$app"
    # A close request by signal: it reaches the program through its own
    # socket, while a key press would wait for the toolkit's wake-up write(),
    # which the failpoint fails too. The failpoint stays on until the error
    # box shows that the fault reached the save, or a deadline passes.
    kill -TERM "$app"
    until_true eval 'window_shown "^tabrix$" || ! kill -0 "$app" 2>/dev/null'
    box=
    if kill -0 "$app" 2>/dev/null; then
      box=$(window '^tabrix$')
      fiu-ctrl -f "$dir/fiu" -c "disable name=$point" "$app"
    fi
    if [[ -z "$box" ]] && ! kill -0 "$app" 2>/dev/null; then
      status=0
      wait "$app" || status=$?
      kept=$(find "$dir/data/tabrix/recovered" -type f 2>/dev/null)
      if [[ $status -eq 1 && -n "$kept" ]] && cmp -s "$kept" "$work/new"; then
        injected=$((injected + 1))  # reached the save, which failed: the table recovered
        cmp -s "$dir/Tabrix.dat" "$work/old" || { lost=$((lost + 1)); problem="file changed"; }
        if compgen -G "$dir/.tabrix-save-*" >/dev/null; then problem="temporary file left"; fi
      elif [[ $status -eq 0 ]] && cmp -s "$dir/Tabrix.dat" "$work/new"; then
        problem="fault not reached: saved, exit code 0"
      else
        lost=$((lost + 1))
        problem="ended with exit code $status, recovery files: '${kept}'"
      fi
    elif [[ -z "$box" ]]; then
      if cmp -s "$dir/Tabrix.dat" "$work/old"; then
        problem="fault not reached: no error box, the file unchanged"
      else
        lost=$((lost + 1))
        problem="file changed without an error box"
      fi
    else
      injected=$((injected + 1))
      if ! cmp -s "$dir/Tabrix.dat" "$work/old"; then lost=$((lost + 1)); problem="file changed"; fi
      if compgen -G "$dir/.tabrix-save-*" >/dev/null; then problem="temporary file left"; fi
      xdotool windowactivate --sync "$box"
      until_true active_is "$box" && xdotool key Return
      until_true no_window '^tabrix$' || problem="${problem:-the box stayed}"
      kill -0 "$app" 2>/dev/null || problem="${problem:-the program ended}"
      xdotool windowactivate --sync "$id"
      until_true active_is "$id" && xdotool key --clearmodifiers alt+F4
      until_true eval '! kill -0 "$app" 2>/dev/null'
      status=0
      wait "$app" || status=$?
      [[ $status -eq 0 ]] || problem="${problem:-exit code $status after the fault}"
      cmp -s "$dir/Tabrix.dat" "$work/new" || problem="${problem:-the next save failed}"
    fi
  fi
  if [[ -n "$problem" ]]; then
    failed=$((failed + 1))
    echo "FAIL $point errno $err: $problem"
  else
    echo "PASS $point errno $err"
  fi
  kill -KILL "$app" 2>/dev/null; wait "$app" 2>/dev/null
done
echo "libfiu: $injected of ${#cases[@]} faults reached the real program's saves, $lost files lost, $failed cases failed"
[[ $failed -eq 0 ]]
