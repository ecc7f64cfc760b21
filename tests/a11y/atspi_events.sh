#!/usr/bin/env bash
# What a screen reader hears of a run: under Xvfb with openbox, on a session
# D-Bus with the accessibility bus, the station (Qt's AT-SPI bridge on) plays
# a hard-control run of the demo's overview test (test 11): the login with a
# password typed key by key, the identification, the retake question (the
# examinee has a result of today), every item with its verdict, the result
# screen and the review paged once. tests/a11y/atspi_events.py listens to
# every event meanwhile and checks the verdicts' and the review counter's
# announcements, the message box as an alert with its text, and that no
# event carries the password.
#
#   bash tests/a11y/atspi_events.sh [EVENTS.jsonl]
#
# Exit 0 when all of that held, 1 when not, 77 when a tool is missing (CTest
# then reports the test as skipped). EVENTS.jsonl keeps the events heard.
# BUILD names the build folder (default build); PYTHON the interpreter that
# has pyatspi (default /usr/bin/python3, Debian's python3-pyatspi).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
python=${PYTHON:-/usr/bin/python3}
keep=${1:-}

for tool in Xvfb openbox dbus-run-session "$python" "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "atspi_events: skipped: $tool is missing" >&2; exit 77; }
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); import pyatspi' 2>/dev/null ||
  { echo "atspi_events: skipped: $python has no pyatspi (python3-pyatspi)" >&2; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] ||
  { echo "atspi_events: skipped: the accessibility bus (at-spi2-core) is missing" >&2; exit 77; }

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb auto 1280x1024 "$work/xvfb.log" atspi_events
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_CONFIG_HOME/orbita"

# The demo with a password no text of the station holds, a result of test 11
# today for the examinee (so the identification asks the retake question),
# and the overview test's third matching item swapped for one without an
# empty entry (as scripts/close-request.sh does).
password=Kq7Zw
"$python" -c '
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    content = json.load(f)
content["journal"]["entries"][0]["password"] = sys.argv[2]
content["system"]["results"].append({
    "person": 7, "bank": 1, "test": 11, "day": 0, "duration": "00:10:00", "passed": True, "mark": "4",
    "rating": "70", "gradeName": "хорошо", "items": [[1, "V"]]})
for item in content["items"]:
    if item.get("mera") == [12, 0.25, 0.55]:
        item["mera"] = [99, 0.25, 0.55]
    elif item.get("mera") == [26, 0.57, 0.75]:
        item["mera"] = [12, 0.57, 0.75]
json.dump(content, sys.stdout, ensure_ascii=False)
' demo/content.json "$password" >"$work/content.json"
"$build/bin/orbita-demo" --content "$work/content.json" "$work/db" >/dev/null

# The first item answered rightly; the second (whose answer is "5") and the
# fourth (one right option of four, all four marked) wrongly, so that the
# review has at least two rows to page through.
{
  echo "pause 1500"
  overview_hard_control_start "$password"
  cat <<'EOF'
pause 1000
click cmdButton(0)
pause 1500
type OtvetTZ "Москва"
click CmdTest(1)
pause 800
click CmdTest(2)
type OtvetTZ "7"
click CmdTest(1)
pause 800
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click FieldForCheck(1)
click FieldForCheck(2)
click FieldForCheck(3)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
EOF
  overview_arrangement_answers
  cat <<'EOF'
pause 800
click CmdTest(2)
pause 1500
click CmdRezultTesting(1)
pause 1000
click CmdTest(1)
pause 1000
click CmdTest(3)
pause 400
click CmdRezultTesting(0)
pause 400
click MnuTest(4)
pause 400
click cmdCancel
EOF
} >"$work/run.script"

log=${keep:-$work/events.jsonl}
status=0
dbus-run-session -- "$python" tests/a11y/atspi_events.py --log "$log" --password "$password" -- \
  "$build/bin/orbita" --journal "$work/db/Jur.adm" --script "$work/run.script" >"$work/orbita.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/orbita.log" >&2
  exit "$status"
fi
grep '^atspi_events:' "$work/orbita.log"
