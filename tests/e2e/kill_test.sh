#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Kills the real program while it saves a table of 1,000,000 records, and
# checks that the database file is then exactly the old content or exactly
# the new one. Then sends SIGTERM, SIGHUP and SIGINT at random moments and
# checks that each ends in a completed save and exit code 0.
#
#   kill_test.sh PROGRAM [KILLS] [SIGNALS]     (defaults 20 and 9)
set -uo pipefail
program=$(realpath "$1")
kills=${2:-20}
signals=${3:-9}

# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test
pid=  # the program of the run under way, one after the other
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  end_x_test
}
trap cleanup EXIT

# The old content: the records in single-spaced columns, as no save writes
# them, so that the old and the new file always differ.
awk 'BEGIN { for (i = 1; i <= 1000000; i++)
  printf "S%d N%d P%d 555-%d st_%d,_%d\r\n", i % 300, i % 60, i % 50, i, i % 97, i }' >"$work/old"

# The new content: what a completed save writes for that table.
mkdir "$work/run"
cp "$work/old" "$work/run/Tabrix.dat"
(cd "$work/run" && exec "$program" >/dev/null 2>&1) &
pid=$!
window 'База данных' >/dev/null || { echo "no window" >&2; exit 1; }
kill -TERM "$pid"
wait "$pid"
cp "$work/run/Tabrix.dat" "$work/new"
if cmp -s "$work/old" "$work/new"; then echo "the first save changed nothing" >&2; exit 1; fi

# A random pause below $1 milliseconds (at most 999), as sleep takes it.
random_ms() { printf '0.%03d' $((RANDOM % $1)); }

damaged=0
inside=0  # kills that landed while a save was under way
for run in $(seq "$kills"); do
  cp "$work/old" "$work/run/Tabrix.dat"
  rm -f "$work"/run/.tabrix-save-*  # what a killed save could not remove
  (cd "$work/run" && exec "$program" >/dev/null 2>&1) &
  pid=$!
  window 'База данных' >/dev/null || { echo "run $run: no window" >&2; exit 1; }
  kill -TERM "$pid" 2>/dev/null          # a close request: the program starts saving
  if ((run % 2)); then
    sleep "$(random_ms 400)"              # any moment of the save, or after it
  else
    # The moment the save has made its new file: inside the writing, the
    # flush or the rename.
    for _ in $(seq 20000); do compgen -G "$work/run/.tabrix-save-*" >/dev/null && break; done
  fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # A save that was killed leaves its temporary file: the kill came between
  # its creation and the rename.
  compgen -G "$work/run/.tabrix-save-*" >/dev/null && inside=$((inside + 1))
  if ! cmp -s "$work/run/Tabrix.dat" "$work/old" && ! cmp -s "$work/run/Tabrix.dat" "$work/new"; then
    damaged=$((damaged + 1))
    echo "run $run: damaged file of $(stat -c %s "$work/run/Tabrix.dat") bytes" >&2
  fi
done
echo "SIGKILL during saves: $kills runs, $inside of them killed inside a save, $damaged damaged files"
[[ $inside -gt 0 ]] || echo "no kill landed inside a save: the test proved nothing" >&2

failed=0
names=(TERM HUP INT)
for run in $(seq "$signals"); do
  name=${names[$(( (run - 1) % 3 ))]}
  cp "$work/old" "$work/run/Tabrix.dat"
  (cd "$work/run" && exec "$program" >/dev/null 2>&1) &
  pid=$!
  # From the moment the program catches the signal (the very first thing it
  # does; before that, a shell's background job ignores SIGINT), at a random
  # moment: while the toolkit starts, the file loads, or the window is up.
  number=$(kill -l "$name")
  for _ in $(seq 200); do
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [[ -n "$caught" ]] && (( (16#$caught >> (number - 1)) & 1 )) && break
    sleep 0.005
  done
  sleep "$(random_ms 500)"
  kill -"$name" "$pid"
  wait "$pid"
  status=$?
  if [[ $status -ne 0 ]] || ! cmp -s "$work/run/Tabrix.dat" "$work/new"; then
    failed=$((failed + 1))
    echo "SIG$name run $run: exit code $status, file $(cmp -s "$work/run/Tabrix.dat" "$work/new" && echo saved || echo 'not saved')" >&2
  fi
done
echo "SIGTERM/SIGHUP/SIGINT at random moments: $signals runs, $failed without a completed save and exit code 0"
[[ $damaged -eq 0 && $failed -eq 0 && $inside -gt 0 ]]
