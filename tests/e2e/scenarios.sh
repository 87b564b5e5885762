#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end scenarios: the real program under a real X server with a window
# manager (Xvfb and openbox), driven by real key presses (xdotool), checked
# by the database file on disk afterwards. Cleans up every process it starts.
#   scenarios.sh PROGRAM      all of them, or the one TABRIX_SCENARIO names
#   scenarios.sh --list       their names, a line each (each is a CTest test)
set -uo pipefail
listing=false
[[ $1 == --list ]] && listing=true
$listing || program=$(realpath "$1")
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
$listing || begin_x_test --window-manager
$listing || export XDG_DATA_HOME="$work/data"  # backups and recovery files of the scenarios' own

cp1251() { printf '%b' "$1" | iconv -f utf-8 -t cp1251; }
failures=0
extra=()  # further programs a scenario started
app=
dir=

# Starts the program in a fresh directory holding `$1` (UTF-8, converted) as
# Tabrix.dat, or no file when $1 is "-", or a copy of the file F for "@F".
start() {
  dir=$(mktemp -d "$work/scenario.XXXXXX")
  case $1 in
    -) ;;
    @*) cp "${1#@}" "$dir/Tabrix.dat" ;;
    *) cp1251 "$1" >"$dir/Tabrix.dat" ;;
  esac
  (cd "$dir" && exec "$program" >"$dir.log" 2>&1) &
  app=$!
  pids+=("$app")
}
# Every wait below polls for its condition with a deadline; nothing waits a
# fixed time alone, and a scenario that fails is not run again.
main_window() { window 'База данных'; }
keys() { xdotool key --clearmodifiers "$@"; }
# The keyboard has the US and the Russian layouts as two groups of one
# keymap, as a Russian user's has: xdotool types a Cyrillic letter by
# switching the group, never by remapping a key, so a busy program reads
# every key as it was meant however late it reads it.
if ! $listing; then
  setxkbmap -layout us,ru
  until_true bash -c "setxkbmap -query | grep -q '^layout: *us,ru$'" || { echo "no keyboard layouts"; exit 1; }
fi
type_text() { xdotool type --delay 60 "$1"; }
# The Russian layout alone, for keys into the program's menus, until the
# scenario ends: the program reads the new keymap once, with no later change
# to race.
russian_only() {
  setxkbmap ru
  until_true bash -c "setxkbmap -query | grep -q '^layout: *ru$'"
}
running() { kill -0 "$app" 2>/dev/null; }
# Waits for process $1 to end; fails unless its exit code is 0.
ended_pid() {
  until_true eval "! kill -0 $1 2>/dev/null" || { echo "    process $1 still running"; return 1; }
  local status=0
  wait "$1" || status=$?
  [[ $status -eq 0 ]] || { echo "    exit code $status"; return 1; }
}
ended() { ended_pid "$app"; }  # the scenario's program
# The records of the file, a line each, their fields joined by single
# spaces ("_" marks an empty field): what a user reads back.
records() { iconv -f cp1251 -t utf-8 <"$dir/Tabrix.dat" 2>/dev/null | tr -d '\r' | awk '{ $1 = $1; print }'; }
file_holds() { [[ "$(records)" == "$(printf '%b' "$1")" ]]; }
file_is() {  # waits (10 s, or $2) until the file holds the records $1 (lines joined by \n)
  if ! until_true_before "$(deadline_in "${2:-10}")" file_holds "$1"; then
    echo "    file holds:"; records | sed 's/^/      /'
    what_the_screen_shows
    return 1
  fi
}
# For a failure: the windows shown, the active one, the program's output.
what_the_screen_shows() {
  local window
  echo "    windows shown:"
  for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "      $window $(xdotool getwindowname "$window" 2>/dev/null)"
  done
  echo "    active: $(xdotool getactivewindow 2>/dev/null) $(xdotool getactivewindow getwindowname 2>/dev/null)"
  echo "    the program $(running && echo runs || echo "has ended"); its output:"
  sed 's/^/      /' "$dir.log" 2>/dev/null | tail -20
}
# Starts the program on `$1` and makes its window the active one ($id).
open_window() {
  start "$1"
  id=$(main_window) || { echo "    no window"; return 1; }
  activate "$id"
}
# F7, then `$1` typed into the dialog and the key `$2`; back to the window.
search_dialog() {
  keys F7
  local dialog; dialog=$(window 'Поиск по базе данных') || { echo "    no dialog"; return 1; }
  activate "$dialog" || return 1
  type_text "$1"
  keys "$2"
  until_true no_window 'Поиск по базе данных' || { echo "    the dialog stayed"; return 1; }
  activate "$id"
}
# TABRIX_SCENARIO, when set, picks the scenario of that name;
# TABRIX_SCENARIOS those whose name it matches.
ran=0
scenario() {
  local name=$1
  shift
  if $listing; then
    echo "$name"
    return 0
  fi
  [[ -z ${TABRIX_SCENARIO:-} || $name == "$TABRIX_SCENARIO" ]] || return 0
  [[ -z ${TABRIX_SCENARIOS:-} || $name =~ $TABRIX_SCENARIOS ]] || return 0
  ran=$((ran + 1))
  if "$@"; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
  for pid in "$app" "${extra[@]}"; do { kill -KILL "$pid" && wait "$pid"; } 2>/dev/null; done
  extra=()
  setxkbmap -query | grep -q '^layout: *us,ru$' || setxkbmap -layout us,ru
}

three='Петров Иван\r\nАндреев Олег\r\nСидоров Пётр\r\n'

typing_and_saving_with_the_editor_open() {
  open_window "$three" || return 1
  keys F2 End
  type_text 'ов'
  keys ctrl+s
  file_is 'Петровов Иван\nАндреев Олег\nСидоров Пётр' || return 1
  keys Escape alt+F4
  ended
}

# 20,000 characters typed in one burst all reach the cell, and the save
# that follows has them within 10 s of the last key.
a_long_burst_of_typing_reaches_the_cell() {
  open_window "$three" || return 1
  local burst
  burst=$(head -c 20000 /dev/zero | tr '\0' 'q')
  keys F2 End
  xdotool type --delay 0 "$burst"
  keys ctrl+s
  local first
  typed_in() { first=$(head -1 "$dir/Tabrix.dat" | cut -d' ' -f1); [[ ${#first} -eq 20006 ]]; }
  # Whether every key arrives is the question, not how soon (a busy
  # machine takes a while over 20,000 keys).
  until_true_before "$(deadline_in 60)" typed_in ||
    { echo "    the cell holds ${#first} bytes, not 20,006"; return 1; }
  [[ "$first" == "$(cp1251 'Петров')$burst" ]] || { echo "    the saved cell is not the text typed"; return 1; }
  keys Escape alt+F4
  ended
}

# A 10 MB text pasted into a cell is saved whole, and the window goes on
# answering the keys that follow: moving off and onto the row repaints a
# cell that shows only its beginning (what such a repaint costs is
# BM_PaintLongCell's to show).
a_long_paste_is_saved_whole() {
  open_window "$three" || return 1
  head -c 10000000 /dev/zero | tr '\0' 'w' >"$work/paste"
  xclip -quiet -selection clipboard -i "$work/paste" 2>/dev/null &
  extra+=("$!")
  # Ctrl+V only once xclip owns the clipboard (it reads the file first):
  # before, the paste found an empty clipboard.
  until_true eval 'xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q STRING' ||
    { echo "    xclip never owned the clipboard"; return 1; }
  keys F2 End ctrl+v
  keys ctrl+s
  local first
  saved_long() { first=$(head -1 "$dir/Tabrix.dat" | cut -d' ' -f1); [[ ${#first} -eq 10000006 ]]; }
  # The paste itself, the copies of 10 MB, within a minute.
  until_true_before "$(deadline_in 60)" saved_long ||
    { echo "    the pasted text was not saved (${#first} bytes)"; return 1; }
  [[ "$first" == "$(cp1251 'Петров')$(cat "$work/paste")" ]] || { echo "    the saved cell is not the text"; return 1; }
  # Off the row, onto it, off again, each with a new empty row saved: each
  # key waits for the repaint the one before it caused. Whether they are
  # answered is the question, not how soon.
  local lines=3
  lines_are() { [[ $(wc -l <"$dir/Tabrix.dat") -eq $1 ]]; }
  for key in Down Up Down; do
    keys "$key" ctrl+a ctrl+s
    lines=$((lines + 1))
    until_true_before "$(deadline_in 60)" lines_are "$lines" ||
      { echo "    $key after the paste not answered: $(wc -l <"$dir/Tabrix.dat") lines saved, not $lines"; return 1; }
  done
  keys alt+F4
  ended
}

add_and_delete_at_first_middle_and_last_row() {
  open_window "$three" || return 1
  keys ctrl+a            # first row: an empty row before Петров
  keys Down Down ctrl+a  # middle: an empty row before Андреев
  keys ctrl+Delete       # and gone again
  keys ctrl+End ctrl+Delete  # last row: Сидоров
  keys ctrl+s
  file_is '\nПетров Иван\nАндреев Олег' || return 1
  keys alt+F4
  ended
}

each_sort_shortcut() {
  open_window 'б 3 x 9 q\r\nа 2 z 1 r\r\nв 1 y 5 p\r\n' || return 1
  local expected=(
    'а 2 z 1 r\nб 3 x 9 q\nв 1 y 5 p'
    'в 1 y 5 p\nа 2 z 1 r\nб 3 x 9 q'
    'б 3 x 9 q\nв 1 y 5 p\nа 2 z 1 r'
    'а 2 z 1 r\nв 1 y 5 p\nб 3 x 9 q'
    'в 1 y 5 p\nб 3 x 9 q\nа 2 z 1 r')
  for field in 1 2 3 4 5; do
    keys "ctrl+$field" ctrl+s
    file_is "${expected[$((field - 1))]}" || { echo "    after Ctrl+$field"; return 1; }
  done
  keys alt+F4
  ended
}

search_with_cyrillic_text_then_enter() {
  open_window "$three" || return 1
  search_dialog 'Олег' Return || return 1
  keys ctrl+Delete ctrl+s   # the found row is the current one
  file_is 'Петров Иван\nСидоров Пётр' || return 1
  keys alt+F4
  ended
}

escape_in_the_search_dialog() {
  open_window "$three" || return 1
  keys Down Down
  search_dialog 'Петров' Escape || return 1
  keys ctrl+Delete ctrl+s   # the current row is still the third
  file_is 'Петров Иван\nАндреев Олег' || return 1
  keys alt+F4
  ended
}

menu_access_letters() {
  open_window "$three" || return 1
  # A Russian keyboard, as its users have: the Cyrillic letters are on real
  # keys, not mapped onto a spare keycode for each press.
  russian_only || return 1
  keys alt+Cyrillic_pe Cyrillic_de   # Правка, Добавить: an empty row at row 1
  keys alt+Cyrillic_er Cyrillic_ef   # Сортировка, По фамилии
  keys alt+Cyrillic_ef Cyrillic_ze   # Фаил, Закрыть: saves and ends
  ended && file_is '\nАндреев Олег\nПетров Иван\nСидоров Пётр'
}

# О is the access letter of both Поиск and О программе: each Alt+О
# highlights the next of them, Enter runs it.
shared_access_letter() {
  open_window "$three" || return 1
  keys alt+Cyrillic_o alt+Cyrillic_o
  keys Return
  # Once the box is up every key before it has been read: a search that a
  # press of Alt+О ran would be open, or in the box's place.
  local box; box=$(window 'Демонстрационная программа') || { echo "    no About box"; return 1; }
  no_window 'Поиск по базе данных' || { echo "    the search ran"; return 1; }
}

tab_in_the_editor_moves_to_the_file_name() {
  open_window 'a b\r\n' || return 1
  keys F2 End
  type_text 'x'
  keys Tab        # ends the editing; the focus is on the read-only file name
  type_text 'y'   # goes nowhere
  keys Tab ctrl+s
  file_is 'ax b'
}

# Opens the box $1 over the main window.
open_box() {
  case $1 in
    about)
          keys alt+Cyrillic_o alt+Cyrillic_o Return
      window 'Демонстрационная программа' >/dev/null || { echo "    no About box"; return 1; } ;;
    not-found)
      search_dialog 'zzz' Return || return 1
      window 'Результат поиска' >/dev/null || { echo "    no not-found box"; return 1; } ;;
    error)
      rm "$dir/Tabrix.dat"
      mkdir "$dir/Tabrix.dat"   # the save is refused: File access denied
      keys ctrl+s
      window '^tabrix$' >/dev/null || { echo "    no error box"; return 1; }
      rmdir "$dir/Tabrix.dat"   # the close's save will work
      ;;
    search)
      keys F7
      window 'Поиск по базе данных' >/dev/null || { echo "    no dialog"; return 1; } ;;
  esac
}
# Closes the main window by the route $1 while a box is open.
close_by() {
  case $1 in
    alt-f4) activate "$id" && keys alt+F4 ;;
    window-manager) wmctrl -i -c "$id" ;;
    sigterm) kill -TERM "$app" ;;
  esac
}
closing_with_a_box_open() {  # box route
  open_window "$three" || return 1
  open_box "$1" || return 1
  close_by "$2" || return 1
  ended && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр'
}

alt_f4_saves_and_exits() {
  open_window "$three" || return 1
  keys alt+F4
  ended && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  [[ ! -e "$dir/Tabrix.dat.bak" ]] || { echo "    a copy of an unchanged file"; return 1; }
}

a_file_changed_elsewhere_is_kept_as_bak() {
  open_window "$three" || return 1
  cp1251 'Другой Список\r\n' >"$dir/theirs"
  cp "$dir/theirs" "$dir/Tabrix.dat"   # another program writes the list
  keys alt+F4
  ended && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  cmp -s "$dir/theirs" "$dir/Tabrix.dat.bak" || { echo "    their list is not in Tabrix.dat.bak"; return 1; }
}

main_windows() { window_ids 'База данных' | wc -l; }
windows_are() { [[ $(main_windows) -eq $1 ]]; }
# Starts the program in folder $1; its process id is $started.
start_in() {
  (cd "$1" && exec "$program" >/dev/null 2>&1) &
  started=$!
  pids+=("$started")
  extra+=("$started")
}
one_window_per_list() {
  open_window "$three" || return 1
  local first=$id other
  mkdir "$dir/other" && cp1251 'Другой\r\n' >"$dir/other/Tabrix.dat"
  ln -s "$dir" "$dir/other/link"
  start_in "$dir/other"               # another folder's list: its own window
  other=$started
  until_true windows_are 2 || { echo "    $(main_windows) windows, not 2"; return 1; }
  activate "$(window_ids 'База данных' | grep -vx "$first" | head -1)" || return 1
  start_in "$dir/other/link"          # the first list through a link: no new window
  ended_pid "$started" || return 1
  windows_are 2 || { echo "    $(main_windows) windows, not 2"; return 1; }
  until_true active_is "$first" || { echo "    the running window did not come to the front"; return 1; }
  kill -KILL "$app"; wait "$app" 2>/dev/null
  until_true windows_are 1 || return 1
  start_in "$dir"                     # after a kill: the stale lock is taken over
  local again=$started
  until_true windows_are 2 || { echo "    no window after the first was killed"; return 1; }
  kill -0 "$again" || return 1
  kill -TERM "$again" "$other"
  ended_pid "$again" && ended_pid "$other"
}

# Two starts on one list at once: the lock lets one open the window; the
# other finds it, though it may not listen yet, and ends.
racing_starts_open_one_window() {
  mkdir "$dir/race" && cp1251 'Гонка\r\n' >"$dir/race/Tabrix.dat"
  local before a b
  before=$(main_windows)
  start_in "$dir/race"
  a=$started
  start_in "$dir/race"
  b=$started
  until_true windows_are $((before + 1)) || { echo "    $(main_windows) windows, not $((before + 1))"; return 1; }
  until_true eval "! kill -0 $a 2>/dev/null || ! kill -0 $b 2>/dev/null" ||
    { echo "    both starts kept running"; return 1; }
  windows_are $((before + 1)) || { echo "    $(main_windows) windows, not $((before + 1))"; return 1; }
  kill -TERM "$a" "$b" 2>/dev/null
  ended_pid "$a" && ended_pid "$b"
}

window_manager_close_saves_and_exits() {
  start "$three"
  id=$(main_window) || return 1
  wmctrl -i -c "$id"
  ended && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр'
}

start_without_a_file() {
  start -
  local box; box=$(window '^tabrix$') || { echo "    no error box"; return 1; }
  no_window 'База данных' || { echo "    the window showed before the box"; return 1; }
  activate "$box" || return 1
  keys Return
  id=$(main_window) || { echo "    no window after the box"; return 1; }
  activate "$id" || return 1
  keys alt+F4
  ended && file_is ''
}

a_failing_save_keeps_the_window() {
  open_window "$three" || return 1
  rm "$dir/Tabrix.dat"
  mkdir "$dir/Tabrix.dat"   # the save is refused: File access denied
  keys alt+F4
  local box; box=$(window '^tabrix$') || { echo "    no error box"; return 1; }
  activate "$box" || return 1
  keys Return
  until_true no_window '^tabrix$' || { echo "    the box stayed"; return 1; }
  running || { echo "    the program ended"; return 1; }
  main_window >/dev/null || { echo "    the window went"; return 1; }
  rmdir "$dir/Tabrix.dat"
  activate "$id" || return 1
  keys alt+F4             # the next close tries again
  ended && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр'
}

# One burst of keys, as a fast typist sends them (one xdotool call, no
# delay): each key acts after the commands typed before it, also after a
# sort that takes a while.
commands_run_before_the_next_key() {
  open_window "$three" || return 1
  xdotool key --delay 0 ctrl+a x Return ctrl+s
  file_is 'x\nПетров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  keys alt+F4
  ended
}
first_records_are() { [[ "$(records | head -2)" == "$(printf '%b' "$1")" ]]; }
commands_run_before_the_next_key_after_a_long_sort() {
  local list="$work/long.dat"
  [[ -f "$list" ]] || seq 199999 -1 0 | awk '{ printf "z%06d Имя\r\n", $1 }' | iconv -f utf-8 -t cp1251 >"$list"
  open_window "@$list" || return 1
  xdotool key --delay 0 ctrl+1 ctrl+a x Return ctrl+s
  until_true first_records_are 'x\nz000000 Имя' || { echo "    file begins:"; records | head -2; return 1; }
}

# Keys typed ahead of a dialog or a box, in one burst: the text and Enter
# (or Esc) go to the dialog, the next Enter to the box, what follows to the
# main window, its shortcuts included.
typed_ahead() {  # case
  open_window "$three" || return 1
  case $1 in
    edit) xdotool key --delay 0 F7 Cyrillic_ES Cyrillic_i Cyrillic_de Return x x ctrl+s
      file_is 'Петров Иван\nАндреев Олег\nxx Пётр' ;;   # typed into the found cell, in place of its text
    found) xdotool key --delay 0 F7 Cyrillic_O Cyrillic_el Cyrillic_ie Cyrillic_ghe Return ctrl+Delete ctrl+s
      file_is 'Петров Иван\nСидоров Пётр' ;;   # the found row deleted
    not-found) xdotool key --delay 0 F7 z z z Return Return ctrl+a ctrl+s
      file_is '\nПетров Иван\nАндреев Олег\nСидоров Пётр' ;;   # the box answered, a row added
    escape) xdotool key --delay 0 Down F7 x Escape ctrl+Delete ctrl+s
      file_is 'Петров Иван\nСидоров Пётр' ;;   # the dialog cancelled, the current row deleted
  esac || return 1
  no_window 'Поиск по базе данных|Результат поиска' || { echo "    a dialog or box is left open"; return 1; }
  keys alt+F4
  ended
}

# A menu's popup is a second visible window of the program's class.
program_windows() { xdotool search --onlyvisible --class tabrix 2>/dev/null | wc -l; }
menu_is() {  # open|closed: waits for the popup to be shown, or gone
  local windows=2
  [[ $1 == closed ]] && windows=1
  until_true eval "[[ \$(program_windows) -eq $windows ]]" || { echo "    the menu is not $1"; return 1; }
}
# With the cell editor open, each way into the menu and out of it leaves the
# keyboard with the grid: Down and a letter then change the cell below.
focus_after_the_menu() {  # way
  open_window 'a b\r\nc d\r\n' || return 1
  keys F2 End
  type_text 'w'
  case $1 in
    add) russian_only && keys alt+Cyrillic_pe && menu_is open && keys Cyrillic_de ;;
    alt) keys alt alt ;;  # into the bar and out
    escape) russian_only && keys alt+Cyrillic_pe && menu_is open && keys Escape &&
      menu_is closed && keys Escape ;;  # the popup closed, then the bar left
  esac
  # On the Russian layout alone xdotool would type Ctrl+S by remapping a
  # spare key, a keymap change the program may read after the key: Ctrl+Ы
  # is the same key there.
  local save=ctrl+s
  [[ $1 == alt ]] || save=ctrl+Cyrillic_yeru
  keys Down Cyrillic_ka Return "$save"
  # Where the keys went is the question here, not how soon: on a loaded
  # machine (the scenario after the 200,000-record one) the save has been
  # seen to take more than 10 s.
  case $1 in
    add) file_is '\nк b\nc d' 30 ;;  # the new row is current: Down goes to the edited one
    *) file_is 'aw b\nк d' 30 ;;
  esac
}

# The search dialog and a message box: a fixed size, owned by the main
# window (on top of it), and a minimised one comes back at once (openbox
# offers minimise whatever the hints say).
fixed_size() { xprop -id "$1" WM_NORMAL_HINTS | awk '/minimum size/ { min = $NF " " $(NF-2) } /maximum size/ { max = $NF " " $(NF-2) } END { exit !(min != "" && min == max) }'; }
owned() { xprop -id "$1" WM_TRANSIENT_FOR | grep -q 'window id'; }
shown_normal() { xprop -id "$1" WM_STATE | grep -q 'window state: Normal'; }
comes_back_from_minimise() {
  xdotool windowminimize "$1"
  until_true shown_normal "$1" || { echo "    $2 stayed minimised"; return 1; }
}
boxes_stay_put() {
  open_window "$three" || return 1
  keys F7
  local dialog; dialog=$(window 'Поиск по базе данных') || { echo "    no dialog"; return 1; }
  fixed_size "$dialog" || { echo "    the dialog can be resized"; return 1; }
  owned "$dialog" || { echo "    the dialog has no owner"; return 1; }
  comes_back_from_minimise "$dialog" "the dialog" || return 1
  activate "$dialog" || return 1
  type_text 'zzz'
  keys Return
  local box; box=$(window 'Результат поиска') || { echo "    no box"; return 1; }
  fixed_size "$box" || { echo "    the box can be resized"; return 1; }
  owned "$box" || { echo "    the box has no owner"; return 1; }
  comes_back_from_minimise "$box" "the box" || return 1
  activate "$box" && keys Return
  until_true no_window 'Результат поиска' || { echo "    the box stayed"; return 1; }
  activate "$id" && keys alt+F4
  ended
}

# A Russian layout alone: the shortcuts match by the key's place, as the
# US layout has them (Ctrl+Ф is Ctrl+A, Ctrl+Ы Ctrl+S), also in the editor.
shortcuts_on_a_russian_layout() {
  open_window "$three" || return 1
  russian_only || return 1
  keys ctrl+Cyrillic_ef     # Ctrl+A: an empty row at row 1
  keys ctrl+Cyrillic_yeru   # Ctrl+S
  file_is '\nПетров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  keys F2
  keys ctrl+Cyrillic_ef ctrl+Cyrillic_yeru   # from the open editor
  file_is '\n\nПетров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  keys alt+F4
  ended
}

# The folder deleted under the open window: an ordinary close cannot save
# and keeps the window; SIGTERM cannot either, and so keeps the table in a
# recovery file, names it on standard error and ends with exit code 1.
a_deleted_folder_then_sigterm_keeps_a_recovery_copy() {
  dir=$(mktemp -d "$work/scenario.XXXXXX")
  cp1251 "$three" >"$dir/Tabrix.dat"
  local errors="$work/stderr.$RANDOM" recovered="$XDG_DATA_HOME/tabrix/recovered"
  rm -rf "$recovered"
  (cd "$dir" && exec "$program" >/dev/null 2>"$errors") &
  app=$!
  pids+=("$app")
  id=$(main_window) || { echo "    no window"; return 1; }
  activate "$id" || return 1
  keys F2 End
  type_text 'ов'
  keys Return
  rm -rf "$dir"
  keys alt+F4                      # the ordinary close: the box, the window stays
  local box; box=$(window '^tabrix$') || { echo "    no error box"; return 1; }
  running || { echo "    the program ended on an ordinary close"; return 1; }
  kill -TERM "$app"
  until_true eval '! running' || { echo "    SIGTERM did not end the program"; return 1; }
  local status=0
  wait "$app" || status=$?
  [[ $status -eq 1 ]] || { echo "    exit code $status, not 1"; return 1; }
  local kept
  kept=$(find "$recovered" -type f -name '*.dat' 2>/dev/null)
  [[ $(wc -l <<<"$kept") -eq 1 && -n "$kept" ]] || { echo "    recovery files: '$kept'"; return 1; }
  grep -qF "$kept" "$errors" || { echo "    standard error does not name $kept: $(cat "$errors")"; return 1; }
  dir=$(dirname "$kept") && cp "$kept" "$dir/Tabrix.dat"
  file_is 'Петровов Иван\nАндреев Олег\nСидоров Пётр'
}

# A renamed folder keeps its list's window; a new folder of the old name
# holds another list and gets a window of its own.
renamed_and_remade_folders_each_keep_their_list() {
  open_window "$three" || return 1
  local old=$dir first=$app
  mv "$old" "$old.renamed"
  start_in "$old.renamed"          # the same list: no second window
  ended_pid "$started" || return 1
  windows_are 1 || { echo "    $(main_windows) windows after a start in the renamed folder"; return 1; }
  mkdir "$old" && cp1251 'Новый Список\r\n' >"$old/Tabrix.dat"
  start_in "$old"                  # another list: its own window
  local second=$started
  until_true windows_are 2 || { echo "    $(main_windows) windows, not 2"; return 1; }
  kill -TERM "$first" "$second"
  ended_pid "$first" && ended_pid "$second" || return 1
  dir="$old.renamed" && file_is 'Петров Иван\nАндреев Олег\nСидоров Пётр' || return 1
  dir=$old && file_is 'Новый Список'
}

# The window's folder deleted: a start in a new folder of that name opens a
# window of its own for the new list.
a_deleted_folder_remade_gets_its_own_window() {
  open_window "$three" || return 1
  local old=$dir first=$app
  rm -rf "$old"
  mkdir "$old" && cp1251 'Новый Список\r\n' >"$old/Tabrix.dat"
  start_in "$old"
  local second=$started
  until_true windows_are 2 || { echo "    $(main_windows) windows, not 2"; return 1; }
  kill -TERM "$second"
  ended_pid "$second" || return 1
  dir=$old && file_is 'Новый Список'
}

# Tabrix.dat a dangling link: the first start's save creates the list at the
# link's target, and a later start finds the same list's window.
a_dangling_link_names_one_list() {
  dir=$(mktemp -d "$work/scenario.XXXXXX")
  mkdir "$dir/real" && ln -s real/list.dat "$dir/Tabrix.dat"
  (cd "$dir" && exec "$program" >"$dir.log" 2>&1) &
  app=$!
  pids+=("$app")
  local box; box=$(window '^tabrix$') || { echo "    no error box"; return 1; }
  activate "$box" || return 1
  keys Return                      # "File not found"
  id=$(main_window) || return 1
  activate "$id" || return 1
  keys ctrl+s
  until_true test -f "$dir/real/list.dat" || { echo "    the save did not reach the link's target"; return 1; }
  start_in "$dir"
  ended_pid "$started" || return 1
  windows_are 1 || { echo "    $(main_windows) windows on one list"; return 1; }
  kill -TERM "$app"
  ended
}

scenario "typing into a cell, saving with the editor open" typing_and_saving_with_the_editor_open
scenario "Ctrl+A, X, Enter in one burst: X in the new row" commands_run_before_the_next_key
scenario "Ctrl+1, Ctrl+A, X, Enter in one burst on 200,000 records" commands_run_before_the_next_key_after_a_long_sort
for way in add alt escape; do
  scenario "the editor open, the menu by $way: the grid keeps the keyboard" focus_after_the_menu "$way"
done
for case in found not-found escape edit; do
  scenario "keys typed ahead of the search dialog ($case): in order, none lost" typed_ahead "$case"
done
scenario "a Russian layout alone: Ctrl+Ф adds, Ctrl+Ы saves" shortcuts_on_a_russian_layout
scenario "the search dialog and a box: fixed, owned, never left minimised" boxes_stay_put
scenario "Ctrl+A and Ctrl+Del at the first, a middle and the last row" add_and_delete_at_first_middle_and_last_row
scenario "20,000 characters typed in one burst: all in the saved cell" a_long_burst_of_typing_reaches_the_cell
scenario "a 10 MB paste: saved whole, the keys after it answered" a_long_paste_is_saved_whole
scenario "each sort shortcut" each_sort_shortcut
scenario "F7, a typed Cyrillic text, Enter" search_with_cyrillic_text_then_enter
scenario "Esc in the search dialog" escape_in_the_search_dialog
scenario "menu access letters: Alt+П Д, Alt+Р Ф, Alt+Ф З" menu_access_letters
scenario "Alt+О, Alt+О, Enter: the About box, no search" shared_access_letter
scenario "Tab in the cell editor: to the file name, not a space" tab_in_the_editor_moves_to_the_file_name
scenario "Alt+F4 saves, exit code 0" alt_f4_saves_and_exits
scenario "the window manager's close saves, exit code 0" window_manager_close_saves_and_exits
scenario "a file changed elsewhere: kept as Tabrix.dat.bak, the window's list saved" a_file_changed_elsewhere_is_kept_as_bak
scenario "one window per list: a second start brings it to the front, a kill frees it" one_window_per_list
scenario "two starts at once on one list: one window" racing_starts_open_one_window
scenario "start without a file: the error box, then the window" start_without_a_file
scenario "a failing save: the error box, the window stays" a_failing_save_keeps_the_window
scenario "the folder deleted, then SIGTERM: a recovery copy, exit code 1" a_deleted_folder_then_sigterm_keeps_a_recovery_copy
scenario "a renamed folder keeps its window, a new one of the old name gets its own" renamed_and_remade_folders_each_keep_their_list
scenario "a dangling link: one window per list" a_dangling_link_names_one_list
scenario "the folder deleted and made anew: a window of its own" a_deleted_folder_remade_gets_its_own_window
for box in about not-found; do
  for route in alt-f4 window-manager sigterm; do
    scenario "the $box box open, closed by $route: saved, exit code 0" closing_with_a_box_open $box $route
  done
done
for box in error search; do  # application modal: only a close from outside reaches the window
  scenario "the $box box open, closed by sigterm: saved, exit code 0" closing_with_a_box_open $box sigterm
done
$listing && exit 0
[[ $ran -gt 0 ]] || { echo "no scenario is named ${TABRIX_SCENARIO:-${TABRIX_SCENARIOS:-}}"; exit 1; }
echo "$failures scenario(s) failed"
[[ $failures -eq 0 ]]
