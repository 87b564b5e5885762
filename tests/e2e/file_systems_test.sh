#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The list on each kind of disk a user plugs in or mounts, each made in an
# image and mounted the way Linux mounts it here: FAT through fusefat,
# exFAT through exfat-fuse and NTFS through ntfs-3g on loop devices, ext4,
# XFS and Btrfs on loop devices, a tmpfs, and a FUSE pass-through (bindfs).
# On each, the real program: a load, an edit and the close's save; a save
# over a list another program rewrote (its backup, numbered past a backup
# of another case's spelling); a kill and the next start (the journal); a
# second start on the list, from the folder's name in other letters where
# the file system folds case (one window); a list named in capitals where
# it folds case. Prints each step's outcome and the file system's facts
# (fs_facts.py) as a table.
# With TABRIX_FS_BENCH set to the benchmark program, the save of 65,535
# records (BM_SaveBase) is also timed in each, a figure for the docs.
#   file_systems_test.sh PROGRAM [KIND...]    (kinds: fat exfat ntfs ext4
#                                              xfs btrfs tmpfs bindfs)
set -uo pipefail
program=$(realpath "$1")
shift
kinds=("$@")
[[ ${#kinds[@]} -gt 0 ]] || kinds=(fat exfat ntfs ext4 xfs btrfs tmpfs bindfs)
[[ $(id -u) -eq 0 ]] || { echo "not root: no file system can be mounted here"; exit 77; }
facts=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/fs_facts.py
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
mounts=()
loops=()
apps=()  # the program's processes, ended after a step that failed
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  local at
  for at in "${mounts[@]}"; do
    fusermount -u -z "$at" 2>/dev/null || umount -l "$at" 2>/dev/null
  done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  end_x_test
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# Whether the machine can make a kind of mount at all; the reason in $reason.
needs() {
  local tool
  for tool; do command -v "$tool" >/dev/null || { reason="$tool missing"; return 1; }; done
}
fuse_here() { [[ -c /dev/fuse ]] || { reason="no /dev/fuse"; return 1; }; }
loop_here() {
  if [[ ! -e /dev/loop-control ]] || ! losetup -f >/dev/null 2>&1; then
    reason="no loop device"
    return 1
  fi
}
# A loop device over image $1, in $loop.
loop_over() { loop=$(losetup -f --show "$1") && loops+=("$loop"); }

# Makes and mounts a file system of kind $1 at $work/$1 (in $at). 0 when it
# is mounted, 2 when the machine cannot make it ($reason says why), 1 when
# making it failed.
mount_kind() {
  local kind=$1 image="$work/$1.img"
  at="$work/$1"
  reason=
  mkdir -p "$at"
  case $kind in
    fat)
      needs mkfs.fat fusefat fusermount && fuse_here || return 2
      truncate -s 64M "$image" && mkfs.fat -F 32 "$image" >/dev/null &&
        fusefat -o rw+ "$image" "$at" >/dev/null 2>&1 ;;
    exfat)
      needs mkfs.exfat mount.exfat-fuse fusermount && fuse_here && loop_here || return 2
      truncate -s 64M "$image" && mkfs.exfat "$image" >/dev/null && loop_over "$image" &&
        mount.exfat-fuse "$loop" "$at" >/dev/null 2>&1 ;;
    ntfs)
      needs mkfs.ntfs ntfs-3g fusermount && fuse_here && loop_here || return 2
      truncate -s 64M "$image" && mkfs.ntfs -q -F "$image" >/dev/null 2>&1 && loop_over "$image" &&
        ntfs-3g "$loop" "$at" >/dev/null 2>&1 ;;
    ext4 | xfs | btrfs)
      needs "mkfs.$kind" && loop_here || return 2
      grep -qw "$kind" /proc/filesystems || modprobe "$kind" 2>/dev/null ||
        { reason="the kernel has no $kind"; return 2; }
      local size=64M options=(-q)
      [[ $kind == xfs ]] && size=320M  # mkfs.xfs makes nothing smaller
      [[ $kind == btrfs ]] && size=128M
      [[ $kind == ext4 ]] && options+=(-F)
      [[ $kind != ext4 ]] && options+=(-f)
      truncate -s "$size" "$image" && "mkfs.$kind" "${options[@]}" "$image" >/dev/null &&
        loop_over "$image" && mount "$loop" "$at" ;;
    tmpfs)
      mount -t tmpfs -o size=32m,mode=0755 tmpfs "$at" ;;
    bindfs)
      needs bindfs fusermount && fuse_here || return 2
      mkdir -p "$work/bindfs-source" && bindfs "$work/bindfs-source" "$at" ;;
    *) reason="no such kind"; return 2 ;;
  esac || return 1
  mounts+=("$at")
  mountpoint -q "$at" || return 1
}

pid=
start() {  # starts the program in folder $1 and waits for its window ($id)
  (cd "$1" && exec "$program" >"$work/run.log" 2>&1) &
  pid=$!
  pids+=("$pid")
  apps+=("$pid")
  id=$(window 'База данных') || { echo "    no window; its output: $(cat "$work/run.log")"; return 1; }
  activate "$id"
}
ended() {  # waits for process $1 to end
  until_true eval "! kill -0 $1 2>/dev/null" || { echo "    process $1 did not end"; return 1; }
  wait "$1" 2>/dev/null
  return 0
}
close() {  # Alt+F4, and the program ends
  xdotool key --clearmodifiers alt+F4
  ended "$pid" || { echo "    the window did not close: $(cat "$work/run.log")"; return 1; }
}
holds() { grep -q "$2" "$1" 2>/dev/null; }
list_is() { until_true holds "$list/Tabrix.dat" "$1" || { echo "    the list: $(tr -d '\r' <"$list/Tabrix.dat")"; return 1; }; }
main_windows() { window_ids 'База данных' | wc -l; }
windows_are() { [[ $(main_windows) -eq $1 ]]; }
folds_case() { [[ -e "$(dirname "$1")/$(basename "$1" | tr 'a-zA-Z' 'A-Za-z')" ]]; }
# The same folder in other letters: its last name with the case swapped.
other_case() { echo "$(dirname "$1")/$(basename "$1" | tr 'a-zA-Z' 'A-Za-z')"; }

# The steps, each 0 when it held; $list is the list's folder.
load_edit_close() {
  printf 'Ab Cd\r\nEf Gh\r\n' >"$list/Tabrix.dat"
  start "$list" || return 1
  xdotool key --clearmodifiers F2 End x Return
  close && list_is '^Abx '
}
backup_of_theirs() {
  printf 'older\r\n' >"$list/TABRIX.DAT.BAK.NEW" && mv "$list/TABRIX.DAT.BAK.NEW" "$list/TABRIX.DAT.BAK"
  start "$list" || return 1
  xdotool key --clearmodifiers F2 End y Return ctrl+s
  list_is '^Abxy ' || return 1
  printf 'Theirs List\r\n' >"$work/theirs"
  cp "$work/theirs" "$list/Tabrix.dat.new" && mv "$list/Tabrix.dat.new" "$list/Tabrix.dat"
  close || return 1
  list_is '^Abxy ' || return 1
  cmp -s "$work/theirs" "$list/Tabrix.dat.bak.2" ||
    { echo "    the rewritten list is not kept as Tabrix.dat.bak.2: $(ls -a "$list" | tr '\n' ' ')"; return 1; }
  [[ $(tr -d '\r' <"$list/TABRIX.DAT.BAK") == older ]] || { echo "    a backup was overwritten"; return 1; }
}
journal_after_kill() {
  printf 'Ab Cd\r\nEf Gh\r\n' >"$list/Tabrix.dat"
  start "$list" || return 1
  xdotool key --clearmodifiers F2 End z
  until_true eval '[[ "$(tail -c 1 "$XDG_STATE_HOME"/tabrix/*.journal 2>/dev/null | tr -d "\0")" == z ]]' ||
    { echo "    the key never reached the journal"; return 1; }
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  start "$list" || return 1
  kill -TERM "$pid"
  ended "$pid" && list_is '^Abz '
}
one_window() {
  start "$list" || return 1
  local first=$pid again=$list
  folds_case "$list" && again=$(other_case "$list")
  (cd "$again" && exec "$program" >/dev/null 2>&1) &
  local second=$!
  pids+=("$second")
  apps+=("$second")
  ended "$second" || { echo "    a second window opened on the list (from $again)"; return 1; }
  windows_are 1 || { echo "    $(main_windows) windows"; return 1; }
  kill -TERM "$first"
  ended "$first"
}
capital_name() {
  folds_case "$list/Tabrix.dat" || { echo "    (the file system keeps case: nothing to fold)"; return 0; }
  rm -f "$list/Tabrix.dat"
  printf 'Caps Name\r\n' >"$list/TABRIX.DAT"
  start "$list" || return 1
  xdotool key --clearmodifiers F2 End w Return
  close && list_is '^Capsw ' || return 1
  local names
  names=$(find "$list" -maxdepth 1 -iname tabrix.dat | wc -l)
  [[ $names -eq 1 ]] || { echo "    $names lists in the folder"; return 1; }
}

steps=(load_edit_close backup_of_theirs journal_after_kill one_window capital_name)
failures=0
ran=0
table=()
fact_lines=()
timings=()
for kind in "${kinds[@]}"; do
  mount_kind "$kind"
  status=$?
  if ((status == 2)); then
    echo "$kind: skipped, $reason"
    table+=("$kind	skipped: $reason")
    continue
  elif ((status != 0)); then
    echo "FAIL: $kind could not be made and mounted"
    failures=$((failures + 1))
    continue
  fi
  ran=$((ran + 1))
  list="$at/Group List"
  mkdir -p "$list"
  rm -rf "$XDG_STATE_HOME" "$XDG_DATA_HOME"
  fact_lines+=("$(python3 "$facts" "$list" "$kind" 2>&1)")
  row="$kind"
  for step in "${steps[@]}"; do
    if "$step"; then
      row+="	$step: passed"
    else
      row+="	$step: FAILED"
      echo "FAIL: $kind: $step"
      failures=$((failures + 1))
      for app in "${apps[@]}"; do kill -KILL "$app" 2>/dev/null; wait "$app" 2>/dev/null; done
      apps=()
    fi
  done
  table+=("$row")
  if [[ -n "${TABRIX_FS_BENCH:-}" ]]; then
    timings+=("$kind	$(TMPDIR="$list" "$TABRIX_FS_BENCH" --benchmark_filter='^BM_SaveBase/65535$' \
      --benchmark_format=csv 2>/dev/null | awk -F, '/BM_SaveBase/ { printf "%.1f ms", $3 }')")
  fi
done

echo "file systems: what the program did on each"
printf '  %s\n' "${table[@]}"
echo "file systems: what each holds of what a save relies on"
printf '  %s\n' "${fact_lines[@]}"
if [[ ${#timings[@]} -gt 0 ]]; then
  echo "file systems: the save of 65,535 records (BM_SaveBase)"
  printf '  %s\n' "${timings[@]}"
fi
((ran > 0)) || { echo "no file system could be mounted here"; exit 77; }
[[ $failures -eq 0 ]] || exit 1
echo "file systems: load, save, backup, journal and one window held on ${ran} of ${#kinds[@]}"
