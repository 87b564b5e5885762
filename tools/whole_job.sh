#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole job on a list of 1,000,000 records, as a user does it: the
# program started on the list, Ctrl+1 (the sort by the first field), the
# window manager's close, which saves; whole processes, from the start to
# the exit. Each job with the session's journal and without one (no state
# folder to keep it in), interleaved: the medians of RUNS jobs of each
# (default 11) and their ratio.
set -euo pipefail
runs=${1:-11}
# shellcheck source=startup_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup_setup.sh" million
openbox --config-file "$source_dir/tools/openbox-rc.xml" >/dev/null 2>&1 &
pids+=($!)
until_true eval 'wmctrl -m >/dev/null 2>&1' || { echo "the window manager did not start" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mkdir "$work/times" "$work/job" "$work/cache"
# The same caches for both kinds of job: only the journal differs.
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
# job NAME [VAR=VALUE...]: one job with the environment given, its time in
# milliseconds appended to $work/times/NAME.
job() {
  local name=$1 start end pid id
  shift
  cp "$work/million/Tabrix.dat" "$work/job/Tabrix.dat"
  rm -rf "$XDG_STATE_HOME"
  start=$(date +%s%N)
  (cd "$work/job" && exec env "$@" "$build_dir/app/tabrix" >/dev/null 2>&1) &
  pid=$!
  id=$(window 'База данных') || { echo "no window" >&2; exit 1; }
  xdotool windowactivate --sync "$id" key ctrl+1
  wmctrl -c 'База данных'
  wait "$pid" || { echo "the program ended with an error" >&2; exit 1; }
  end=$(date +%s%N)
  [[ "$(head -c 9 "$work/job/Tabrix.dat")" == "Surname0 " ]] ||
    { echo "the list was not saved sorted" >&2; exit 1; }
  echo $(((end - start) / 1000000)) >>"$work/times/$name"
}
for _ in $(seq "$runs"); do
  job journalled
  # No absolute state folder, nor a home to find one in: no journal.
  job plain XDG_STATE_HOME= HOME=none
done
plain=$(median <"$work/times/plain")
journalled=$(median <"$work/times/journalled")
echo "without the journal: $plain ms; with it: $journalled ms;" \
  "$(awk "BEGIN { printf \"%.3f\", $journalled / $plain }") x"
