# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the end-to-end tests: an X server of their own (Xvfb, no TCP
# listener, a display number it picks itself), with openbox when asked.
# The processes it starts are in x_session_pids, for the caller to end.
x_session_pids=()
start_x_session() {
  local number_file
  number_file=$(mktemp)
  # -noreset: by default the server resets when its last client goes (a
  # killed program, with no window manager), and a program started during
  # the reset cannot connect.
  Xvfb -displayfd 3 -screen 0 "${TABRIX_SCREEN:-1024x768}x24" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  x_session_pids+=($!)
  for _ in $(seq 200); do [[ -s "$number_file" ]] && break; sleep 0.05; done
  [[ -s "$number_file" ]] || { echo "Xvfb gave no display number within 10 s" >&2; exit 1; }
  DISPLAY=":$(tr -dc 0-9 <"$number_file")"
  export DISPLAY
  rm -f "$number_file"
  if [[ "${1:-}" == --window-manager ]]; then
    openbox --config-file "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/openbox-rc.xml" >/dev/null 2>&1 &
    x_session_pids+=($!)
    until_true eval 'wmctrl -m >/dev/null 2>&1' || echo "the window manager did not start" >&2
  fi
  unset QT_QPA_PLATFORM  # the real X server, not the offscreen platform
}

# The common start of a test: a scratch directory ($work), the processes to
# end when the test ends ($pids, the X session's among them), and the X
# session itself; everything goes at exit.
begin_x_test() {
  work=$(mktemp -d)
  # The program's journals, backups and recovery copies stay in the test's
  # folder, not the user's.
  export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
  pids=()
  trap end_x_test EXIT
  start_x_session "$@"
  pids+=("${x_session_pids[@]}")
}
end_x_test() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# Polling helpers: every wait is a condition with a deadline.
# A deadline of $1 seconds, times TABRIX_E2E_TIME_SCALE where a slower build
# (the sanitizers') runs the tests: the deadlines bound an answer, and what
# that run checks is memory, not speed.
deadline_in() { echo $((SECONDS + $1 * ${TABRIX_E2E_TIME_SCALE:-1})); }
# Runs "${@:2}" until it succeeds, polling, until the deadline $1 (a value
# of $SECONDS) has passed.
until_true_before() {
  local deadline=$1
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
until_true() { until_true_before "$(deadline_in 10)" "$@"; }  # for at most 10 s
active_is() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }
# Searches the visible windows whose name matches $1 into $found (their
# ids, a line each). This xdotool ends with BadWindow when any window goes
# away while it walks the tree (a program starting up makes and drops
# windows of its own) and then says "none" as it does when none match: such
# a search fails, to be made again.
search_windows() {
  local errors status=0
  errors=$(mktemp)
  found=$(xdotool search --onlyvisible --name "$1" 2>"$errors")
  grep -q 'X Error' "$errors" && status=1
  rm -f "$errors"
  return "$status"
}
window_shown() { search_windows "$1" && [[ -n "$found" ]]; }
window_ids() {  # prints the ids of the visible windows whose name matches $1
  until_true search_windows "$1" || return 1
  [[ -n "$found" ]] && printf '%s\n' "$found"
}
no_window() { ! window_ids "$1" >/dev/null; }
window() {  # waits for a visible window whose name matches $1; prints its id
  until_true window_shown "$1" || return 1
  head -1 <<<"$found"
}
activate() {  # makes window $1 the active one, and waits until it is
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  until_true active_is "$1" || { echo "    window $1 never became active"; return 1; }
}
