#!/usr/bin/env bash
# Takes the demo's overview test (test 11, one item of each kind) from the
# login to its result screen by keyboard alone: real key presses sent with
# xdotool to the station under Xvfb, no mouse. It answers every item as an
# examinee at the keyboard would (typing, Enter and Space on the options and
# the numbered circles, Tab to the buttons) and fails unless the result
# screen comes up and "Выход" leads back to the library. After each key it
# waits for what the key shows (a window by its title, the screen changed
# and holding still) instead of a fixed time, so a slow machine only takes
# longer.
#
#   bash scripts/keyboard-run.sh [OUTDIR]
#
# Exit 0 when the run went through, 1 when not, 77 when a tool is missing
# (CTest then reports the test as skipped). With OUTDIR it saves a
# screenshot of each step there. BUILD names the build folder (default
# build), DISPLAY_NUMBER the X display Xvfb takes (default 98; auto: the
# first free one), SCREEN_SIZE its size (default 1280x1024), WAIT the
# seconds it waits at most for one step to show (default 20), SEED the
# station's --seed (default none: the draws follow the clock).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-}
number=${DISPLAY_NUMBER:-98}
size=${SCREEN_SIZE:-1280x1024}
wait_limit=${WAIT:-20}
seed=()
[ -z "${SEED:-}" ] || seed=(--seed "$SEED")

for tool in Xvfb xdotool xwd convert "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "keyboard-run: skipped: $tool is missing" >&2; exit 77; }
done

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
station=
cleanup() {
  [ -n "$station" ] && kill "$station" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$number" "$size" "$work/xvfb.log" keyboard-run
export QT_QPA_PLATFORM=xcb
unset LC_ALL
export LANG=${SCREENSHOT_LANG:-ru_RU.UTF-8}
# What the station reads and writes for its user stays in the work folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CONFIG_DIRS="$work/system-config"

# The demo with its third matching item swapped for one without an empty
# entry, so that the same keys hand out every number whatever the shuffle
# (as scripts/screenshots.sh does).
overview_steady_content >"$work/content.json"
"$build/bin/orbita-demo" --content "$work/content.json" "$work/demo" >/dev/null
blank=$(xwd -root -silent | md5sum)
"$build/bin/orbita" "${seed[@]}" --journal "$work/demo/Jur.adm" >"$work/orbita.log" 2>&1 &
station=$!

# xdotool reads the typed text and the titles as UTF-8 whatever the
# station's locale is.
xdo() {
  LC_ALL=C.UTF-8 xdotool "$@"
}
step=0
shot() {
  step=$((step + 1))
  [ -n "$out" ] || return 0
  mkdir -p "$out"
  xwd -root | convert xwd:- "$out/$(printf '%02d' "$step")-$1.png"
}
alive() {
  kill -0 "$station" 2>/dev/null || { echo "keyboard-run: the station ended" >&2; cat "$work/orbita.log" >&2; exit 1; }
}
# A checksum of the screen's pixels; with "item", of the part above the
# testing window's bottom strip (the answer line, the buttons, the counter
# and the clock), where no caret blinks and no second ticks, so that it
# changes only when the item or its verdict does.
width=${size%x*}
height=${size#*x}
picture() {
  if [ "${1:-}" = item ]; then
    xwd -root -silent | convert xwd:- -crop "${width}x$((height * 85 / 100))+0+0" +repage rgb:- | md5sum
  else
    xwd -root -silent | md5sum
  fi
}
# settle BEFORE [item] WHAT: waits until the picture differs from BEFORE and
# then holds still for two looks in a row.
settle() {
  local before=$1 area=$2 what=$3 now last=
  local limit=$(( $(date +%s) + wait_limit ))
  while [ "$(date +%s)" -le "$limit" ]; do
    now=$(picture "$area")
    [ "$now" != "$before" ] && [ "$now" = "$last" ] && return 0
    [ "$now" != "$before" ] && last=$now
    alive
    sleep 0.05
  done
  echo "keyboard-run: $what did not show after step $step" >&2
  exit 1
}
# steady [item] WHAT: waits until the picture holds still for three looks in
# a row (a window just shown has painted itself).
steady() {
  local area=$1 what=$2 now last= same=0
  local limit=$(( $(date +%s) + wait_limit ))
  while [ "$(date +%s)" -le "$limit" ]; do
    now=$(picture "$area")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 2 ] && return 0
    last=$now
    alive
    sleep 0.05
  done
  echo "keyboard-run: $what did not hold still after step $step" >&2
  exit 1
}
# Presses keys and waits until the screen has taken them.
keys() {
  local before
  before=$(picture)
  xdo key --delay 80 "$@"
  settle "$before" "" "the keys $*"
}
# keys_to_item KEY WHAT: presses a key that brings another item, its
# verdict or the result screen, and waits until that shows.
keys_to_item() {
  local before
  before=$(picture item)
  xdo key --delay 80 "$1"
  settle "$before" item "$2"
}
# Whether a window of the station whose title starts with this text is
# shown (titles are read as UTF-8, whatever the locale).
shown() {
  local w
  for w in $(xdo search --onlyvisible --pid "$station" 2>/dev/null); do
    case "$(xdo getwindowname "$w" 2>/dev/null)" in "$1"*) return 0 ;; esac
  done
  return 1
}
# Waits until no such window is shown; fails when one still is.
gone() {
  local limit=$(( $(date +%s) + wait_limit ))
  while [ "$(date +%s)" -le "$limit" ]; do
    shown "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Waits until such a window is shown.
await() {
  local limit=$(( $(date +%s) + wait_limit ))
  while [ "$(date +%s)" -le "$limit" ]; do
    shown "$1" && return 0
    alive
    sleep 0.1
  done
  echo "keyboard-run: no window \"$1\" after step $step" >&2
  exit 1
}
repeat() {  # repeat N KEY
  local n=$1 k=$2 list=()
  for _ in $(seq "$n"); do list+=("$k"); done
  [ "$n" -gt 0 ] && keys "${list[@]}"
  return 0
}
# Judges the answer with the focused answer-done button and goes on with
# "Следующее", which has the focus once the verdict shows.
judge_and_go_on() {
  keys_to_item Return "the verdict of $1"
  shot "$1-verdict"
  keys_to_item Return "the item after $1"
}
open_item() {  # the answer field has the focus: type, Enter judges
  local before
  before=$(picture)
  xdo type --delay 60 "$2"
  settle "$before" "" "the typed answer \"$2\""
  shot "$1"
  judge_and_go_on "$1"
}
choice_item() {  # n options: the first gets the focus; Enter marks it, Tab leads past the others to "Готово"
  keys Return
  shot "$1"
  repeat "$2" Tab
  judge_and_go_on "$1"
}
ordering_item() {  # n elements: Enter numbers the focused circle, Tab moves on; after the last, Tab reaches "Готово"
  for _ in $(seq "$2"); do keys Return Tab; done
  shot "$1"
  judge_and_go_on "$1"
}
matching_item() {  # n rows, both columns full, the left one numbered
  local n=$2
  for k in $(seq 0 $((n - 1))); do
    keys Return            # pick left number k + 1
    repeat "$n" Tab        # to the k-th entry of the right column
    keys Return            # hand it out
    [ "$k" -lt $((n - 1)) ] && repeat $((n - 1)) shift+Tab  # back to the next left number
  done
  keys Tab
  shot "$1"
  judge_and_go_on "$1"
}

await "Орбита"
settle "$blank" "" "the login window"
shot login
xdo type --delay 60 demo
keys Return
shot library
# The overview test is the third test of the first bank (the tree is sorted by name).
keys Down Down Down
keys Return
await "Выбор режима"
steady "" "the control mode window"
shot control-mode
keys Return          # self-control, preselected: "Далее"
await "ОРБ "
steady item "the first item"

open_item open-text "Москва"
open_item open-picture "5"
choice_item choice-text 5
choice_item choice-picture-content 4
choice_item choice-pictures 4
choice_item choice-picture-and-pictures 4
ordering_item order-text 5
ordering_item order-mixed 4
ordering_item order-pictures 3
matching_item match-text 4
matching_item match-pictures 3
matching_item match-text-pictures 4

await "Орбита ORB"
steady "" "the result screen"
shot result-screen
keys shift+Tab Return  # the summary has the focus; "Выход" is the last in the tab order
gone "Орбита ORB" || { echo "keyboard-run: the result screen did not close" >&2; exit 1; }
alive
steady "" "the library"
shot library-again
echo "keyboard-run: the overview test went to its result by keyboard alone"
