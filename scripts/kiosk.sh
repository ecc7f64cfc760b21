#!/usr/bin/env bash
# The run holds the keyboard and pointer: under Xvfb with openbox and a
# second program's window (xmessage), the station takes the demo's overview
# test (test 11) in hard control, and while its testing window is up
#
#   - Alt+Tab, Super, Super+D, Ctrl+Alt+Right/Left and Alt+F4 (openbox's keys
#     for the next window, the desktop and the desktops, closing) leave the
#     testing window active and focused on the first desktop; the other
#     program never gets the focus;
#   - the other program asking for the focus (xdotool windowactivate) takes
#     it for a moment only: the station counts the loss, logs it and takes
#     the focus back;
#   - the help window of the run holds them too;
#   - the calculator of Calc.inf (an xterm reading one line) gets the
#     keyboard: what is typed reaches it, and when it ends the run holds the
#     keyboard again;
#   - the result screen still holds them;
#
# and after the result screen's exit Alt+Tab reaches openbox again (the
# other program becomes active). The run is registered with its one focus
# loss in ORBfocus and in the registration's log line.
#
#   bash scripts/kiosk.sh [OUTDIR]
#
# Exit 0 when all of that held, 1 when not, 77 when a tool is missing (CTest
# then reports the test as skipped). With OUTDIR it saves a screenshot of
# each step there (ImageMagick's import). BUILD names the build folder
# (default build); the Xvfb display is the first free one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-}

for tool in Xvfb openbox xdotool xmessage xterm sqlite3 "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "kiosk: skipped: $tool is missing" >&2; exit 77; }
done
if [ -n "$out" ] && ! command -v import >/dev/null; then
  echo "kiosk: ImageMagick's import is missing for the screenshots" >&2
  exit 1
fi

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
station= wm= other=
cleanup() {
  [ -n "$station" ] && kill "$station" 2>/dev/null || true
  [ -n "$other" ] && kill "$other" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "kiosk: $*" >&2
  echo "kiosk: the station's standard error:" >&2
  cat "$work/orbita.log" >&2 2>/dev/null || true
  exit 1
}

start_xvfb auto 1280x1024 "$work/xvfb.log" kiosk
export QT_QPA_PLATFORM=xcb
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export QT_LOGGING_RULES="orbita.kiosk.info=true;orbita.registration.info=true"

# openbox with two desktops and the keys an examinee would try, whatever the
# machine's own configuration says.
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <desktops><number>2</number></desktops>
  <keyboard>
    <keybind key="A-Tab"><action name="NextWindow"/></keybind>
    <keybind key="Super_L"><action name="ToggleShowDesktop"/></keybind>
    <keybind key="W-d"><action name="ToggleShowDesktop"/></keybind>
    <keybind key="C-A-Right"><action name="GoToDesktop"><to>right</to><wrap>no</wrap></action></keybind>
    <keybind key="C-A-Left"><action name="GoToDesktop"><to>left</to><wrap>no</wrap></action></keybind>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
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
# xdotool reads the titles as UTF-8 whatever the station's locale is.
xdo() {
  LC_ALL=C.UTF-8 xdotool "$@"
}
within 30 xdo get_num_desktops >/dev/null 2>&1 || { cat "$work/openbox.log" >&2; echo "kiosk: openbox did not start" >&2; exit 1; }

# The other program, shown before the station.
xmessage -geometry +40+40 -title other "another program" >/dev/null 2>&1 &
other=$!
other_window() {
  otherwin=$(xdo search --onlyvisible --name '^other$' 2>/dev/null | head -1)
  [ -n "$otherwin" ]
}
otherwin=
within 20 other_window || fail "the other program's window did not come up"

# The calculator: a terminal that keeps the first line typed into it (in
# the station's working folder for it, the calculator's own) and ends.
cat >"$work/calc" <<'EOF'
#!/bin/sh
exec xterm -T calc -geometry 40x4+300+300 -e sh -c 'IFS= read -r line; printf "%s\n" "$line" >typed'
EOF
chmod +x "$work/calc"
mkdir -p "$XDG_CONFIG_HOME/orbita"
printf '%s\r\n' "$work/calc" >"$XDG_CONFIG_HOME/orbita/Calc.inf"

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

# Hard control (#2), the examinee identified. Each long pause is the time
# one step below is taken in: the keys at the first item, the help window,
# the calculator, the result screen and the library after the run.
{
  overview_hard_control_start
  cat <<'EOF'
pause 40000
click Knopka(0)
pause 8000
close
pause 1000
click Knopka(1)
pause 25000
EOF
  overview_right_answers
  cat <<'EOF'
click CmdTest(2)
pause 1500
pause 10000
click CmdRezultTesting(0)
pause 12000
click MnuTest(4)
pause 400
click cmdCancel
EOF
} >"$work/run.script"
"$build/bin/orbita" --journal "$work/demo/Jur.adm" --script "$work/run.script" --snapshots "$work/snaps" \
  >"$work/orbita.log" 2>&1 &
station=$!

# The shown window of the station whose title starts with this text.
window() {
  local w
  for w in $(xdo search --onlyvisible --pid "$station" 2>/dev/null); do
    case "$(xdo getwindowname "$w" 2>/dev/null)" in "$1"*) echo "$w"; return 0 ;; esac
  done
  return 1
}
alive() {
  kill -0 "$station" 2>/dev/null || fail "the station ended early"
}
shot() {
  [ -n "$out" ] || return 0
  mkdir -p "$out"
  import -window root "$out/$1.png"
  echo "kiosk: saved $out/$1.png"
}
active_is() {  # active_is WINDOW: the window manager's active window and the X input focus
  [ "$(xdo getactivewindow 2>/dev/null)" = "$1" ] && [ "$(xdo getwindowfocus 2>/dev/null)" = "$1" ]
}
# After a key: the window stays active and focused, on the first desktop,
# and the other program has not had the focus.
held() {  # held WINDOW WHAT
  sleep 0.6
  alive
  active_is "$1" || fail "$2 took the focus from the station's window (active $(xdo getactivewindow 2>/dev/null), focus $(xdo getwindowfocus 2>/dev/null))"
  [ "$(xdo get_desktop)" = 0 ] || fail "$2 switched the desktop to $(xdo get_desktop)"
}
logged() {  # logged TEXT: the station's standard error holds the text
  grep -qF -- "$1" "$work/orbita.log"
}
try_keys() {  # try_keys WINDOW NAME KEY...
  local win=$1 name=$2
  shift 2
  for key in "$@"; do
    xdo key "$key"
    held "$win" "$key on $name"
  done
}

testing_shown() {
  alive
  testing=$(window "ОРБ ")
}
testing=
within 120 testing_shown || fail "no testing window was shown"
within 20 active_is "$testing" || fail "the testing window did not become the active window"
within 10 logged "the run holds the keyboard and pointer" || fail "the station did not say that the run holds the keyboard"

# 1. The keys at the first item.
try_keys "$testing" "the testing window" alt+Tab
shot 1-testing-after-alt-tab
try_keys "$testing" "the testing window" super super+d ctrl+alt+Right
shot 2-testing-after-ctrl-alt-right
try_keys "$testing" "the testing window" ctrl+alt+Left alt+F4
[ "$(window "ОРБ ")" = "$testing" ] || fail "the testing window is gone"

# 2. The other program takes the focus: counted, logged, taken back.
xdo windowactivate "$otherwin" 2>/dev/null || true
within 10 logged "the focus left the testing window during the run (loss 1)" ||
  fail "the focus taken by the other program was not counted"
within 10 active_is "$testing" || fail "the station did not take the focus back from the other program"
shot 3-testing-after-focus-taken-back
logged "(loss 2)" && fail "one focus loss was counted more than once"

# 3. The help window holds them too.
help_shown() {
  alive
  help=$(window "Правила ввода ответов")
}
help=
within 60 help_shown || fail "the help window did not come up"
within 10 active_is "$help" || fail "the help window did not become the active window"
try_keys "$help" "the help window" alt+Tab ctrl+alt+Right
shot 4-help-after-alt-tab

# 4. The calculator gets the keyboard, and when it ends the run holds it again.
calc_shown() {
  alive
  calc=$(xdo search --onlyvisible --name '^calc$' 2>/dev/null | head -1)
  [ -n "$calc" ]
}
calc=
within 30 calc_shown || fail "the calculator did not come up"
within 5 active_is "$calc" || xdo windowactivate "$calc" 2>/dev/null || true
within 10 active_is "$calc" || fail "the calculator could not get the focus"
xdo type --delay 50 "12+3"
shot 5-calculator-typed
xdo key Return
within 10 test -s "$work/typed" || fail "what was typed did not reach the calculator"
[ "$(cat "$work/typed")" = "12+3" ] || fail "the calculator got \"$(cat "$work/typed")\", not 12+3"
within 10 active_is "$testing" || fail "the testing window did not get the focus back when the calculator ended"
try_keys "$testing" "the testing window after the calculator" alt+Tab super
shot 6-testing-after-calculator
logged "(loss 2)" && fail "the calculator was counted as a focus loss"

# 5. The result screen holds them.
result_shown() {
  alive
  [ "$(xdo getwindowname "$testing" 2>/dev/null)" = "Орбита ORB" ]
}
within 120 result_shown || fail "the result screen did not come up"
try_keys "$testing" "the result screen" alt+Tab ctrl+alt+Right
shot 7-result-screen-after-alt-tab

# 6. After the result screen's exit Alt+Tab reaches the window manager.
testing_gone() {
  alive
  ! window "ОРБ " >/dev/null && ! window "Орбита ORB" >/dev/null
}
within 30 testing_gone || fail "the result screen did not close"
library=
library_active() {
  library=$(xdo getactivewindow 2>/dev/null) && [ "$library" != "$otherwin" ] && [ -n "$(window "")" ]
}
within 10 library_active || fail "no window of the station is active after the run"
xdo key alt+Tab
other_active() {
  [ "$(xdo getactivewindow 2>/dev/null)" = "$otherwin" ]
}
within 5 other_active || fail "Alt+Tab did not reach the window manager after the run (active $(xdo getactivewindow 2>/dev/null))"
shot 8-library-after-alt-tab

station_ended() {
  ! kill -0 "$station" 2>/dev/null
}
within 60 station_ended || fail "the station did not come to its end"
status=0
wait "$station" || status=$?
station=
[ "$status" -eq 0 ] || fail "the station ended with exit code $status"
after=$(registered)
[ "$after" -eq $((before + 1)) ] || fail "the run was not registered (RTfirst rows of the examinee: $before before, $after after)"
ns=$(sqlite3 "$sys" "select max(ns) from RTfirst where idTest = 11 and idST = 7")
focus=$(sqlite3 "$sys" "select losses || ' ' || (lostMs > 0) from ORBfocus where ns = $ns")
[ "$focus" = "1 1" ] || fail "ORBfocus holds \"$focus\" for run $ns, not one loss of some length"
# The keys held reached no answer: the first item's answer typed afterwards is right.
first=$(sqlite3 "$sys" "select rez from RTsecond where ns = $ns and nomer = 1")
[ "$first" = V ] || fail "the first item's typed answer was judged \"$first\": a key held reached the answer field"
logged "run $ns of examinee 7 registered in" || fail "the registration was not logged"
grep -F "run $ns of examinee 7 registered in" "$work/orbita.log" | grep -qF "focus losses of the run: 1," ||
  fail "the registration's log line does not give the focus loss"
logged "focus losses of the run: 1," || fail "the run's focus losses were not logged"
echo "kiosk: the run held the keyboard and pointer through Alt+Tab, Super, Ctrl+Alt+arrows and Alt+F4, let the calculator have them, counted the focus the other program took, and let them go after the result screen"
