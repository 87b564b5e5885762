#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What happens between a kill and the next start, on the real program:
# - the list's file system mounted again (a FUSE pass-through, bindfs),
#   so that its device number differs: the next start completes the work;
# - the next start can neither save the list (its folder read-only) nor
#   keep a recovery copy (the data folder blocked): that session's own
#   journal begins beside the one it could not complete, which survives it
#   being killed too, and a third start completes it into the list.
# Needs root for the mounts; skips without.
#   journal_kept_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
[[ $(id -u) -eq 0 ]] || { echo "not root: no file system can be mounted here"; exit 77; }
for tool in bindfs fusermount; do
  command -v "$tool" >/dev/null || { echo "$tool missing (packages bindfs, fuse3)"; exit 77; }
done
[[ -c /dev/fuse ]] || { echo "no /dev/fuse here: no FUSE mounts"; exit 77; }
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
mounts=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  local at
  for at in "${mounts[@]}"; do fusermount -u -z "$at" 2>/dev/null || umount -l "$at" 2>/dev/null; done
  end_x_test
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*"; exit 1; }
pid=
start() {  # starts the program in folder $1 and waits for its window ($id)
  (cd "$1" && exec "$program" >"$work/run.log" 2>&1) &
  pid=$!
  pids+=("$pid")
  id=$(window 'База данных') || fail "no window; its output: $(cat "$work/run.log")"
  activate "$id" || fail "the window never became active"
}
ended() {
  until_true eval "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
  wait "$pid" 2>/dev/null
  return 0
}
journals() { find "$XDG_STATE_HOME/tabrix" -name '*.journal' 2>/dev/null | sort; }
journal_ends_in() {  # a journal whose last byte is $1
  local journal
  for journal in $(journals); do
    [[ "$(tail -c 1 "$journal" | tr -d '\0')" == "$1" ]] && return 0
  done
  return 1
}
# Types $2 after the first surname in the window of folder $1, waits for
# the journal to have it, and kills the program.
type_and_kill() {
  start "$1"
  xdotool key --clearmodifiers F2 End "$2"
  until_true journal_ends_in "$2" || fail "the key never reached the journal"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
}
holds() { grep -q "$2" "$1/Tabrix.dat"; }

# The list's file system mounted again under another device number.
source_folder="$work/disk"
mount_point="$work/mounted"
mkdir -p "$source_folder/group" "$mount_point"
bindfs "$source_folder" "$mount_point" || fail "bindfs did not mount"
mounts+=("$mount_point")
printf 'Ab Cd\r\nEf Gh\r\n' >"$source_folder/group/Tabrix.dat"
before=$(stat -c %d "$mount_point/group")
type_and_kill "$mount_point/group" q
fusermount -u "$mount_point" || fail "the mount would not go"
# Another FUSE mount in between takes the device number the first had.
mkdir -p "$work/other" "$work/other-source"
bindfs "$work/other-source" "$work/other" && mounts+=("$work/other")
bindfs "$source_folder" "$mount_point" || fail "bindfs did not mount again"
after=$(stat -c %d "$mount_point/group")
[[ "$before" != "$after" ]] || fail "the device number stayed $before: nothing to test"
start "$mount_point/group"
kill -TERM "$pid"
ended
holds "$mount_point/group" '^Abq ' ||
  fail "the work of the session before the remount is not in the list: $(cat "$mount_point/group/Tabrix.dat")"
[[ -z "$(journals)" ]] || fail "a journal is left: $(journals)"
echo "journal: the file system mounted again (device $before, then $after): the work completed into the list"

# A start that can complete nothing, killed too; the third completes both.
list="$work/list"
mkdir -p "$list"
printf 'Ab Cd\r\nEf Gh\r\n' >"$list/Tabrix.dat"
type_and_kill "$list" w
first=$(journals)
[[ $(wc -l <<<"$first") -eq 1 ]] || fail "not one journal: $first"
cp "$first" "$work/first.journal"
mount --bind "$list" "$list" && mounts+=("$list") && mount -o remount,bind,ro "$list" ||
  fail "the list's folder could not be made read-only"
touch "$work/blocked"
export XDG_DATA_HOME="$work/blocked/data"  # under a file: no folder can be made there
(cd "$list" && exec "$program" >"$work/run.log" 2>&1) &
pid=$!
pids+=("$pid")
box=$(window '^tabrix$') || fail "no error box for the load of a read-only list"
activate "$box" && xdotool key --clearmodifiers Return
until_true eval '[[ $(journals | wc -l) -eq 2 ]]' || fail "the second session has no journal of its own: $(journals)"
grep -q 'could not be completed' "$work/run.log" || fail "the failed completion is not told: $(cat "$work/run.log")"
cmp -s "$first" "$work/first.journal" || fail "the journal that could not be completed changed"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
umount "$list" || fail "the read-only mount would not go"
export XDG_DATA_HOME="$work/data"
start "$list"
kill -TERM "$pid"
ended
holds "$list" '^Abw ' || fail "the first session's work is not in the list: $(cat "$list/Tabrix.dat")"
[[ -z "$(journals)" ]] || fail "a journal is left: $(journals)"
echo "journal: a journal no start could complete survived a second session killed too; the third completed it"
