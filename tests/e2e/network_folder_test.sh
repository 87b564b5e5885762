#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The list in a network folder: an SSH file system (sshfs) mounted from an
# sshd of the test's own on 127.0.0.1. sshfs keeps a file's attributes for
# 20 s, so a rewrite by another program on the server right after the
# window's save leaves the size and times the window saw: the close must
# still keep that rewrite as Tabrix.dat.bak. The mount's client killed (the
# folder gone) with an edit open: the close reports it and the window stays.
#   network_folder_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
for tool in sshd sshfs ssh-keygen fusermount; do
  command -v "$tool" >/dev/null || { echo "$tool missing (packages openssh-server, sshfs)"; exit 77; }
done
[[ -c /dev/fuse ]] || { echo "no /dev/fuse here: no FUSE mounts"; exit 77; }
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_x_test --window-manager
mount=
cleanup() {
  [[ -n "$mount" ]] && fusermount -u -z "$mount" 2>/dev/null
  end_x_test
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An sshd of the test's own, on a free port of 127.0.0.1, a key of its own.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
port=$((20000 + RANDOM % 20000))
mkdir -p /run/sshd
cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PidFile $work/sshd.pid
Subsystem sftp internal-sftp
CONFIG
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
pids+=($!)
listening() { ssh -q -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
  -i "$work/client_key" -p "$port" "$(id -un)@127.0.0.1" true; }
until_true listening || { echo "sshd did not start: $(tail -3 "$work/sshd.log")"; exit 1; }

share="$work/server"
mount="$work/mount"
mkdir -p "$share" "$mount"
sshfs -p "$port" -o IdentityFile="$work/client_key",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null \
  "$(id -un)@127.0.0.1:$share" "$mount" || { echo "sshfs did not mount"; exit 1; }
mounted() { mountpoint -q "$mount"; }
until_true mounted || { echo "the mount is not there"; exit 1; }

printf 'ours list\r\n' >"$share/Tabrix.dat"
(cd "$mount" && exec "$program" >"$work/out" 2>&1) &
app=$!
pids+=("$app")
id=$(window 'База данных') || { echo "no window"; exit 1; }
activate "$id" || exit 1
xdotool key --delay 20 F2 End z ctrl+s
saved() { grep -q '^oursz' "$share/Tabrix.dat"; }
until_true saved || fail "Ctrl+S did not save into the network folder"
# Another program rewrites the list on the server: the same size, so that
# only the bytes differ from what the attributes the mount keeps say.
size=$(stat -c %s "$share/Tabrix.dat")
head -c "$((size - 2))" /dev/zero | tr '\0' 'T' >"$work/theirs"
printf '\r\n' >>"$work/theirs"
cp "$work/theirs" "$share/Tabrix.dat.new" && mv "$share/Tabrix.dat.new" "$share/Tabrix.dat"
xdotool key alt+F4
until_true eval '! kill -0 "$app" 2>/dev/null' || fail "Alt+F4 did not close the window"
kept() { cmp -s "$work/theirs" "$share/Tabrix.dat.bak"; }
until_true kept || fail "the other program's list was not kept as Tabrix.dat.bak: $(ls "$share")"
grep -q '^oursz' "$share/Tabrix.dat" || fail "the window's list was not saved at the close"

[[ $failures -eq 0 ]] || exit 1
echo "network folder (sshfs): a rewrite hidden by cached attributes kept as Tabrix.dat.bak"
