#!/usr/bin/env bash
# Takes the demo's overview test (test 11, one item of each kind) from the
# login to its result screen by keyboard alone: real key presses sent with
# xdotool to the station under Xvfb, no mouse. It answers every item as an
# examinee at the keyboard would (typing, Enter and Space on the options and
# the numbered circles, Tab to the buttons) and fails unless the result
# screen comes up and "Выход" leads back to the library.
#
#   bash scripts/keyboard-run.sh [OUTDIR]
#
# With OUTDIR (and ImageMagick's convert) it saves a screenshot of each
# step there. BUILD names the build folder (default build), DISPLAY_NUMBER
# the X display Xvfb takes (default 98), SCREEN_SIZE its size (default
# 1280x1024), PAUSE the seconds between steps (default 0.6), SEED the
# station's --seed (default none: the draws follow the clock).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-}
number=${DISPLAY_NUMBER:-98}
size=${SCREEN_SIZE:-1280x1024}
pause=${PAUSE:-0.6}
seed=()
[ -z "${SEED:-}" ] || seed=(--seed "$SEED")

for tool in Xvfb xdotool "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "keyboard-run: $tool is missing" >&2; exit 1; }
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

# The demo with its third matching item swapped for one without an empty
# entry, so that the same keys hand out every number whatever the shuffle
# (as scripts/screenshots.sh does).
overview_steady_content >"$work/content.json"
"$build/bin/orbita-demo" --content "$work/content.json" "$work/demo" >/dev/null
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
  [ -n "$out" ] && command -v convert >/dev/null || return 0
  mkdir -p "$out"
  xwd -root | convert xwd:- "$out/$(printf '%02d' "$step")-$1.png"
}
keys() {
  xdo key --delay 80 "$@"
  sleep "$pause"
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
# Waits until such a window is shown.
await() {
  for _ in $(seq 100); do
    shown "$1" && return 0
    kill -0 "$station" 2>/dev/null || { echo "keyboard-run: the station ended" >&2; cat "$work/orbita.log" >&2; exit 1; }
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
  keys Return
  shot "$1-verdict"
  keys Return
}
open_item() {  # the answer field has the focus: type, Enter judges
  xdo type --delay 60 "$2"
  sleep "$pause"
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
sleep 1
shot login
xdo type --delay 60 demo
keys Return
sleep 1
shot library
# The overview test is the third test of the first bank (the tree is sorted by name).
keys Down Down Down
keys Return
sleep 1
shot control-mode
keys Return          # self-control, preselected: "Далее"
await "ОРБ "
sleep 1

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
sleep 0.5
shot result-screen
keys shift+Tab Return  # the summary has the focus; "Выход" is the last in the tab order
sleep 1
shown "Орбита ORB" && { echo "keyboard-run: the result screen did not close" >&2; exit 1; }
kill -0 "$station" 2>/dev/null || { echo "keyboard-run: the station ended" >&2; exit 1; }
shot library-again
echo "keyboard-run: the overview test went to its result by keyboard alone"
