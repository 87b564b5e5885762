#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a program on an X server of its own that is reachable only over VNC,
# only from this machine, and only with a one-time password, with a window
# manager; stops the server when the program ends.
#
# The server (TigerVNC's Xvnc) listens on 127.0.0.1, takes no X connections
# over TCP, and asks for a password generated for this run, kept in a file
# of mode 0600 in a private directory that is removed afterwards.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/tabrix-vnc.XXXXXX")  # mode 0700
xvnc_pid=
wm_pid=
cleanup() {
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvnc_pid" ]] && kill "$xvnc_pid" 2>/dev/null && wait "$xvnc_pid" 2>/dev/null
  rm -rf "$session_dir"
}
trap cleanup EXIT

# A free display number and its VNC port.
display=
for n in $(seq 10 99); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]] &&
     ! (exec 3<>/dev/tcp/127.0.0.1/$((5900 + n))) 2>/dev/null; then
    display=$n
    break
  fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }
port=$((5900 + display))

password_file="$session_dir/passwd"
(umask 077 && head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8 |
  vncpasswd -f >"$password_file")
chmod 600 "$password_file"

Xvnc ":$display" -geometry 1024x768 -depth 24 \
  -interface 127.0.0.1 -localhost -rfbport "$port" -nolisten tcp \
  -SecurityTypes VncAuth -PasswordFile "$password_file" \
  >"$session_dir/xvnc.log" 2>&1 &
xvnc_pid=$!
for _ in $(seq 100); do
  [[ -S /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvnc_pid" 2>/dev/null || { cat "$session_dir/xvnc.log" >&2; exit 1; }
  sleep 0.1
done

# A window manager, so that windows have title bars and frames, can be moved
# and closed, and a new window gets the keyboard focus.
if command -v openbox >/dev/null; then
  DISPLAY=":$display" openbox --config-file "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/openbox-rc.xml" >"$session_dir/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    DISPLAY=":$display" wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

cat <<TXT
No display: Tabrix is shown on a VNC server for this machine only.
  On this machine:   vncviewer -passwd $password_file 127.0.0.1::$port
  From another one:  ssh -L $port:127.0.0.1:$port $(id -un)@$(hostname)
                     and view localhost::$port with a copy of $password_file
The server stops when Tabrix ends.
TXT
# A signal to this script reaches the program as a close request (it saves
# and ends); the server stops only after the program has ended.
DISPLAY=":$display" "$@" </dev/null &
program=$!
trap 'kill -TERM "$program" 2>/dev/null' INT TERM HUP
while :; do
  status=0
  wait "$program" || status=$?
  kill -0 "$program" 2>/dev/null || break
done
exit "$status"
