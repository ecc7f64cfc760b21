#!/usr/bin/env bash
# What Orca says of a self-control run of the demo's overview test (test 11):
# under Xvfb with openbox, on a session D-Bus with the accessibility bus,
# Orca runs with its debug output on (it logs each utterance as "SPEECH
# OUTPUT", whether or not a speech server speaks it) while the station plays
# a script: the login, the two typed items, the first choice item read
# option by option with Tab and marked with Space, the other choice items,
# the first ordering item numbered with Space and Tab, then "Прервать" and
# its message box. Prints the utterances, one a line.
#
#   bash tests/a11y/orca_reading.sh [ORCA-DEBUG-FILE]
#
# Needs orca (and speech-dispatcher, which it starts); not run by CTest.
# Exit 0 when Orca spoke, 1 when not, 77 when a tool is missing. BUILD names
# the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
keep=${1:-}

for tool in Xvfb openbox dbus-run-session orca "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "orca_reading: skipped: $tool is missing" >&2; exit 77; }
done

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

start_xvfb auto 1280x1024 "$work/xvfb.log" orca_reading
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/orbita" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The overview test's third matching item swapped as scripts/close-request.sh does.
overview_steady_content >"$work/content.json"
"$build/bin/orbita-demo" --content "$work/content.json" "$work/db" >/dev/null

# Pauses leave Orca the time to speak each step.
cat >"$work/run.script" <<'EOF'
pause 5000
type txtPassword "demo"
click cmdOK
pause 2000
node TrvBT "11key1"
click MnuTest(2)
pause 2000
choose Lst "Само - контроль"
click Cmd(0)
pause 4000
type OtvetTZ "Москва"
click CmdTest(1)
pause 2500
click CmdTest(2)
pause 2500
type OtvetTZ "5"
click CmdTest(1)
pause 2500
click CmdTest(2)
pause 5000
press Tab
pause 2500
press Tab
pause 2500
press Space
pause 2500
click CmdTest(1)
pause 2500
click CmdTest(2)
pause 1000
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
pause 5000
press Space
pause 2500
press Tab
pause 2500
press Space
pause 2500
press Tab
pause 2500
click CmdTest(4)
pause 4000
click cmdButton(0)
pause 3000
click CmdRezultTesting(0)
pause 1000
click MnuTest(4)
pause 500
click cmdCancel
EOF

debug=${keep:-$work/orca.out}
dbus-run-session -- bash -c '
  orca -u "$1/orca-prefs" --debug-file "$2" >"$1/orca.log" 2>&1 &
  orca=$!
  sleep 6
  status=0
  timeout 300 "$3/bin/orbita" --journal "$1/db/Jur.adm" --script "$1/run.script" >"$1/orbita.log" 2>&1 || status=$?
  sleep 2
  kill "$orca" 2>/dev/null || true
  exit "$status"
' orca-reading "$work" "$debug" "$build" || { cat "$work/orbita.log" >&2; exit 1; }
said=$(grep -a 'SPEECH OUTPUT:' "$debug" | sed -e "s/^.*SPEECH OUTPUT: '//" -e "s/'[[{].*$//" || true)
[ -n "$said" ] || { echo "orca_reading: Orca said nothing" >&2; cat "$work/orca.log" >&2; exit 1; }
printf '%s\n' "$said"
