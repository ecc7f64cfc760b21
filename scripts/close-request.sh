#!/usr/bin/env bash
# The testing window ignores the window manager's close requests: under Xvfb
# with openbox, the station takes the demo's overview test (test 11) in hard
# control, and while the testing window is up it gets Alt+F4 (openbox's key
# for closing a window) and a close request sent through the window manager
# (wmctrl -c). The window must stay and say so on standard error, the run
# must go on to its end, and its result must be registered in the demo
# system database (one new RTfirst row, twelve RTsecond rows).
#
#   bash scripts/close-request.sh [OUTDIR]
#
# Exit 0 when all of that held, 1 when not, 77 when a tool is missing (CTest
# then reports the test as skipped). With OUTDIR it saves a screenshot after
# each close request there (ImageMagick's import). BUILD names the build
# folder (default build); the Xvfb display is the first free one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-}

for tool in Xvfb openbox xdotool wmctrl sqlite3 "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "close-request: skipped: $tool is missing" >&2; exit 77; }
done
if [ -n "$out" ] && ! command -v import >/dev/null; then
  echo "close-request: ImageMagick's import is missing for the screenshots" >&2
  exit 1
fi

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
station= wm=
cleanup() {
  [ -n "$station" ] && kill "$station" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "close-request: $*" >&2
  echo "close-request: the station's standard error:" >&2
  cat "$work/orbita.log" >&2 2>/dev/null || true
  exit 1
}

start_xvfb auto 1280x1024 "$work/xvfb.log" close-request
export QT_QPA_PLATFORM=xcb
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export QT_LOGGING_RULES="orbita.windows.info=true"
# The requests must reach the window manager: a run that holds the keyboard
# (scripts/kiosk.sh) would keep Alt+F4 from openbox.
mkdir -p "$XDG_CONFIG_HOME/orbita"
echo grab=off >"$XDG_CONFIG_HOME/orbita/kiosk"

# openbox with only the binding the test needs, whatever the machine's own
# configuration says.
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
EOF
openbox --sm-disable --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
wm=$!

# Polls a condition every 0.2 s for up to SECONDS seconds.
within() {  # within SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
within 30 wmctrl -m >/dev/null 2>&1 || { cat "$work/openbox.log" >&2; echo "close-request: openbox did not start" >&2; exit 1; }

# The overview test's third matching item swapped for one without an empty
# entry, so that the clicks below hand out every number whatever the
# shuffle (as scripts/screenshots.sh does).
overview_steady_content >"$work/content.json"
"$build/bin/orbita-demo" --content "$work/content.json" "$work/demo" >/dev/null
sys="$work/demo/DemoSDB.mdb"
registered() {  # the runs of test 11 registered for the examinee 7
  sqlite3 "$sys" "select count(*) from RTfirst where idTest = 11 and idST = 7"
}
before=$(registered)

# Hard control (#2), the examinee identified; the long pause after the first
# item is shown is the time the close requests below are sent in (the run
# goes on after it in any case).
{
  overview_hard_control_start
  echo "pause 10000"
  overview_right_answers
  cat <<'EOF'
click CmdTest(2)
pause 1500
click CmdRezultTesting(0)
pause 400
click MnuTest(4)
pause 400
click cmdCancel
EOF
} >"$work/run.script"
"$build/bin/orbita" --journal "$work/demo/Jur.adm" --script "$work/run.script" --snapshots "$work/snaps" \
  >"$work/orbita.log" 2>&1 &
station=$!

# xdotool reads the titles as UTF-8 whatever the station's locale is.
xdo() {
  LC_ALL=C.UTF-8 xdotool "$@"
}
# The shown window of the station whose title starts with this text.
window() {
  local w
  for w in $(xdo search --onlyvisible --pid "$station" 2>/dev/null); do
    case "$(xdo getwindowname "$w" 2>/dev/null)" in "$1"*) echo "$w"; return 0 ;; esac
  done
  return 1
}
testing_window_shown() {
  kill -0 "$station" 2>/dev/null || fail "the station ended before the testing window was shown"
  testing=$(window "ОРБ ")
}
testing_window_active() {
  [ "$(xdo getactivewindow 2>/dev/null)" = "$testing" ]
}
# Lines in which the station says that it ignored a close request of the testing window.
ignored() {
  grep -c 'ORB_Test.*ignored' "$work/orbita.log" || true
}
# Whether the station has said so COUNT times.
ignored_times() {
  [ "$(ignored)" -ge "$1" ]
}
shot() {
  [ -n "$out" ] || return 0
  mkdir -p "$out"
  import -window root "$out/$1.png"
  echo "close-request: saved $out/$1.png"
}
# After a close request: the station said it ignored it, and the testing
# window is still shown.
held() {  # held COUNT WHAT
  if ! within 20 ignored_times "$1"; then
    window "ОРБ " >/dev/null || fail "the testing window closed on $2"
    fail "the station did not report the close request of $2"
  fi
  [ "$(window "ОРБ ")" = "$testing" ] || fail "the testing window is gone after $2"
  kill -0 "$station" 2>/dev/null || fail "the station ended after $2"
}

testing=
within 120 testing_window_shown || fail "no testing window was shown"
# The first item shown (the counter and clock tick on it) before the window
# manager is asked anything.
within 20 testing_window_active || timeout 10 env LC_ALL=C.UTF-8 xdotool windowactivate --sync "$testing" 2>/dev/null || true
within 20 testing_window_active || fail "the testing window did not become the active window"

xdo key alt+F4
held 1 "Alt+F4"
shot after-alt-f4
wmctrl -i -c "$testing"
held 2 "wmctrl -c"
shot after-wmctrl-close

# The run goes on to its end and the station closes by "Выход" and the
# login's cancel button.
station_ended() {
  ! kill -0 "$station" 2>/dev/null
}
within 240 station_ended || fail "the station did not come to its end"
status=0
wait "$station" || status=$?
station=
[ "$status" -eq 0 ] || fail "the station ended with exit code $status"
after=$(registered)
[ "$after" -eq $((before + 1)) ] || fail "the run was not registered (RTfirst rows of the examinee: $before before, $after after)"
items=$(sqlite3 "$sys" "select count(*) from RTsecond where ns = (select max(ns) from RTfirst where idTest = 11 and idST = 7)")
[ "$items" -eq 12 ] || fail "the registered run has $items RTsecond rows, not 12"
echo "close-request: the testing window stayed through Alt+F4 and wmctrl -c, and the run was registered"
