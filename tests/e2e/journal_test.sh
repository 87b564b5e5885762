#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Ends the real program without its close while keys are typed into two
# cells: SIGKILL, SIGSEGV or SIGABRT, at a random moment of the
# typing or of the pause after it. At the next start (closed with SIGTERM)
# the list holds every key typed more than a moment before the end, keys in
# order and none twice, and nothing else changed; the moment is
# TABRIX_JOURNAL_MOMENT seconds (default 2), and the longest time between a
# key that was lost and the end is printed. Last, a list that another
# program changes after the kill is left as it is, and the work is in a
# recovery copy that standard error names.
#   journal_test.sh PROGRAM [RUNS]     (default 7; 70 with TABRIX_LONG_TESTS=1,
#                                       but in a slowed build's run)
set -uo pipefail
program=$(realpath "$1")
scale=${TABRIX_E2E_TIME_SCALE:-1}
default_runs=7
[[ "${TABRIX_LONG_TESTS:-}" == 1 && $scale == 1 ]] && default_runs=70
runs=${2:-$default_runs}
moment=$((${TABRIX_JOURNAL_MOMENT:-2} * scale))

# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
ulimit -c 0  # the crashes asked for leave no core
fail() { echo "FAIL: $*" >&2; exit 1; }
pid=
start() {  # starts the program in $work/run and waits for its window ($id)
  (cd "$work/run" && exec "$program" >"$work/run.log" 2>&1) &
  pid=$!
  pids+=("$pid")
  id=$(window 'База данных') || fail "no window; its output: $(cat "$work/run.log")"
  activate "$id" || fail "the window never became active"
}
ended() {  # waits for the program to end
  until_true eval '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end"
  wait "$pid" 2>/dev/null
}
records() { tr -d '\r' <"$work/run/Tabrix.dat" | awk '{ $1 = $1; print }'; }

mkdir -p "$work/run"
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
list='Ab Cd\r\nEf Gh\r\nIj Kl\r\n'
letters=(q w e r t y u i o p a s d f g h j k l z x c v b n m)
signals=(KILL KILL KILL KILL KILL SEGV ABRT)  # of 70 runs: 50 SIGKILL, 10 of each crash
longest_lost=0  # the longest time, in microseconds, from a lost key to the end
lost_runs=0
for run in $(seq "$runs"); do
  signal=${signals[$(((run - 1) % ${#signals[@]}))]}
  printf '%b' "$list" >"$work/run/Tabrix.dat"
  start
  # Keys one at a time, each stamped when xdotool has handed it to the
  # server; the end comes after key $stop, a random pause after it.
  count=$((4 + RANDOM % 10))
  stop=$((1 + RANDOM % count))
  pause=$(printf '%d.%03d' $((RANDOM % 2)) $((RANDOM % 1000)))
  typed=()
  sent=()
  xdotool key --clearmodifiers F2 End
  for i in $(seq "$count"); do
    # The first half into the surname of row 1, the rest into the first
    # name of row 2.
    ((i == count / 2 + 1)) && xdotool key --clearmodifiers Down Right F2 End
    letter=${letters[$((RANDOM % ${#letters[@]}))]}
    xdotool key "$letter"
    typed+=("$letter")
    sent+=("${EPOCHREALTIME/./}")
    ((i == stop)) && break
  done
  sleep "$pause"
  kill -"$signal" "$pid"
  end=${EPOCHREALTIME/./}
  wait "$pid" 2>/dev/null
  status=$?
  # A sanitizer's build catches SIGSEGV itself, reports it and exits with 1.
  ((status == 128 + $(kill -l "$signal") || (scale != 1 && status != 0))) ||
    fail "run $run: SIG$signal ended it with $status"

  start
  kill -TERM "$pid"
  ended
  # What came back: the keys after "Ab" and after "Gh", in order.
  first=$(records | sed -n 1p | cut -d' ' -f1)
  second=$(records | sed -n 2p | cut -d' ' -f2)
  kept="${first#Ab}${second#Gh}"
  half=$((count / 2))
  want1="Ab$(printf '%s' "${typed[@]:0:half}")"
  want2="Gh$(printf '%s' "${typed[@]:half}")"
  whole=$(printf '%s' "${typed[@]}")
  [[ "$whole" == "$kept"* && "$want1" == "$first"* && "$want2" == "$second"* ]] ||
    fail "run $run ($signal): the list holds '$first' and '$second' for the keys '$want1' and '$want2'"
  others=$(records | sed -n '1s/^[^ ]* //p; 2s/^\([^ ]*\) [^ ]*/\1/p; 3p' | tr '\n' '|')
  [[ "$others" == "Cd|Ef|Ij Kl|" ]] || fail "run $run: other cells changed: $(records)"
  if ((${#kept} < ${#typed[@]})); then
    lost_runs=$((lost_runs + 1))
    lag=$((end - sent[${#kept}]))
    ((lag > longest_lost)) && longest_lost=$lag
    ((lag <= moment * 1000000)) ||
      fail "run $run ($signal): a key typed $((lag / 1000)) ms before the end is lost"
  fi
  [[ ! -e "$work/state/tabrix" ]] || [[ -z "$(ls "$work/state/tabrix"/*.journal 2>/dev/null)" ]] ||
    fail "run $run: a journal is left after the close"
done
echo "journal: $runs ends without a close (SIGKILL, SIGSEGV, SIGABRT), every key typed more than" \
  "${moment} s before kept; keys lost in $lost_runs runs, the latest $((longest_lost / 1000)) ms before the end"

# A notification service of the test's own, on a session bus of its own,
# where the machine has them: each start that completes a journal tells the
# user there.
notices=
if command -v dbus-daemon >/dev/null && /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null; then
  DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$(cat "$work/bus.pid")")
  notices="$work/notices"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/notification_service.py" "$notices" "$work/service.ready" &
  pids+=($!)
  until_true test -e "$work/service.ready" || fail "the test's notification service did not start"
else
  echo "journal: no notices checked: no dbus-daemon, or no Python with gi (packages dbus-daemon, python3-gi)"
fi
noticed() { grep -q "$1" "$notices" 2>/dev/null; }

# Completed into the list: the user is told so.
printf '%b' "$list" >"$work/run/Tabrix.dat"
start
xdotool key --clearmodifiers F2 End u
until_true eval '[[ "$(tail -c 1 "$work"/state/tabrix/*.journal 2>/dev/null | tr -d "\0")" == u ]]' ||
  fail "the key never reached the journal"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
start
if [[ -n "$notices" ]]; then
  until_true noticed "^Работа восстановлена	.*$work/run/Tabrix.dat" ||
    fail "no notice of the work completed into the list: $(cat "$notices" 2>/dev/null)"
fi
kill -TERM "$pid"
ended
records | grep -q '^Abu ' || fail "the work was not completed: $(records)"

# A list changed elsewhere after the kill: left alone, the work kept aside.
printf '%b' "$list" >"$work/run/Tabrix.dat"
start
xdotool key --clearmodifiers F2 End x y z
# The last key's record ends with the letter it put in.
until_true eval '[[ "$(tail -c 1 "$work"/state/tabrix/*.journal 2>/dev/null | tr -d "\0")" == z ]]' ||
  fail "the keys never reached the journal"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
printf 'Theirs Line\r\n' >>"$work/run/Tabrix.dat"
cp "$work/run/Tabrix.dat" "$work/theirs"
start
cmp -s "$work/theirs" "$work/run/Tabrix.dat" || fail "the list changed elsewhere was overwritten"
copy=$(sed -n 's/.* are kept in \(.*\) (the list has changed since).*/\1/p' "$work/run.log")
[[ -f "$copy" ]] || fail "standard error names no recovery copy: $(cat "$work/run.log")"
grep -q '^Abxyz ' "$copy" || fail "the recovery copy lacks the work: $(cat "$copy")"
[[ "$(dirname "$copy")" == "$work/run" ]] || fail "the recovery copy is not beside the list: $copy"
if [[ -n "$notices" ]]; then
  until_true noticed "^Работа сохранена отдельно	.*$copy" ||
    fail "no notice naming the recovery copy: $(cat "$notices" 2>/dev/null)"
fi
kill -KILL "$pid"
wait "$pid" 2>/dev/null
echo "journal: a list changed after the kill left as it was; the work in $(basename "$copy"), beside it${notices:+, and the user told}"
