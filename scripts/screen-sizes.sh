#!/usr/bin/env bash
# Screenshots of the examinee's screens at the sizes rooms have, with
# openbox running: 1024x768, 1366x768, 1920x1080 and a 2048x1536 screen at
# scale 2 (QT_SCALE_FACTOR=2). At each size the station takes the demo's
# overview test in hard control as an examinee with a 60-character name:
# the identification list, the testing window with its caption strip, an
# option picture of the plain bank ticked by a click on the picture, the
# result screen with its title, the review with its caption strip and
# counter. Beside each PNG the station writes where its texts stand, and
# scripts/contrast.py measures their contrast from the pixels. Then, at
# 1024x768 with xdotool's real keys (keyboard/ in OUTDIR): F10 and Alt alone
# take the keyboard into the menu bar, Right and Enter open "Инструкции",
# Esc closes them, Alt and the Latin key of "И" opens them again, Tab
# reaches the help and about pictures and Enter opens the about window.
#
#   bash scripts/screen-sizes.sh [OUTDIR]      (default build/screen-sizes)
#
# BUILD names the build folder (default build); SIZES the sizes to take
# (default "1024x768 1366x768 1920x1080 2048x1536@2").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-$build/screen-sizes}
sizes=${SIZES:-1024x768 1366x768 1920x1080 2048x1536@2}

for tool in Xvfb openbox sqlite3 xdotool xwd convert "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "screen-sizes: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
wm=
station=
cleanup() {
  [ -n "$station" ] && kill "$station" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=xcb
unset LC_ALL
export LANG=${SCREENSHOT_LANG:-ru_RU.UTF-8}
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/orbita"
# The run holds no keyboard: openbox is there to frame the windows.
echo 'grab=off' >"$XDG_CONFIG_HOME/orbita/kiosk"

# The demo as scripts/screenshots.sh makes it (every matching number can be
# handed out whatever the shuffle), its examinee 7 with a long name.
overview_steady_content >"$work/content.json"
long="Констанция-Александрина Вольдемаровна Покровская-Долгорукова"

{
  cat <<EOF
type txtPassword "demo"
click cmdOK
pause 600
node TrvBT "11key1"
snap 01-main
click MnuTest(2)
pause 600
choose Lst #2
click Cmd(0)
pause 800
choose Combo(1) "Физико-математический факультет"
choose Combo(2) "2 курс"
choose Combo(3) "ФМ-21"
choose Combo(4) "$long"
snap 02-identification
click Cmd(0)
pause 1200
snap 03-open-text
type OtvetTZ "Москва"
click CmdTest(1)
click CmdTest(2)
pause 400
type OtvetTZ "5"
click CmdTest(1)
click CmdTest(2)
pause 400
click FieldForCheck(0)
click FieldForText(2)
click CmdTest(1)
click CmdTest(2)
pause 400
click FieldForCheck(1)
click CmdTest(1)
click CmdTest(2)
pause 400
click FieldForOle(0)
pause 300
snap 04-picture-ticked-by-click
click CmdTest(1)
click CmdTest(2)
pause 400
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
pause 400
EOF
  overview_arrangement_answers "pause 400"
  cat <<EOF
click CmdTest(2)
pause 1500
snap 05-result-screen
click CmdRezultTesting(1)
pause 800
snap 06-review-first
click CmdTest(1)
pause 600
snap 07-review-second
click CmdTest(3)
pause 400
click CmdRezultTesting(0)
pause 600
click MnuTest(4)
pause 400
click cmdCancel
EOF
} >"$work/run.script"

mkdir -p "$out"
number=90
for size in $sizes; do
  scale=${size#*@}; [ "$scale" = "$size" ] && scale=1
  pixels=${size%@*}
  name="$pixels"; [ "$scale" != 1 ] && name="$pixels-scale$scale"
  rm -rf "$work/demo"
  "$build/bin/orbita-demo" --content "$work/content.json" "$work/demo" >/dev/null
  sqlite3 "$work/demo/DemoSDB.mdb" "UPDATE BSTLevel4 SET fio='$long' WHERE idst=7"
  start_xvfb "$number" "$pixels" "$work/xvfb.log" screen-sizes
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  QT_SCALE_FACTOR=$scale "$build/bin/orbita" --journal "$work/demo/Jur.adm" --script "$work/run.script" \
    --snapshots "$out/$name"
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
  stop_xvfb
  number=$((number + 1))
done
# By keyboard alone, on the main window.
rm -rf "$work/demo"
"$build/bin/orbita-demo" "$work/demo" >/dev/null
start_xvfb "$number" 1024x768 "$work/xvfb.log" screen-sizes
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$build/bin/orbita" --journal "$work/demo/Jur.adm" >"$work/keyboard.log" 2>&1 &
station=$!
sleep 3
mkdir -p "$out/keyboard"
shot() { sleep 1; xwd -root | convert xwd:- "$out/keyboard/$1.png"; }
keys() { LC_ALL=C.UTF-8 xdotool key --delay 100 "$@"; sleep 0.6; }
LC_ALL=C.UTF-8 xdotool type --delay 60 demo
keys Return
sleep 1
shot 01-main
keys F10; shot 02-after-F10
keys Escape
keys alt; shot 03-after-Alt-alone
keys Right; shot 04-after-Right
keys Return; shot 05-instructions-by-Enter
keys Escape; shot 06-instructions-closed-by-Esc
keys alt+b; shot 07-instructions-by-Alt-b-on-the-Latin-layout
keys Escape
keys Tab; shot 08-Tab-to-the-help-picture
keys Tab; shot 09-Tab-to-the-about-picture
keys Return; shot 10-about-by-Enter
keys Escape
kill "$station" 2>/dev/null || true
wait "$station" 2>/dev/null || true
station=
echo "screenshots in $out"
