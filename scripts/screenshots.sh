#!/usr/bin/env bash
# Starts the station under Xvfb on freshly made demo databases, logs in and
# walks through the windows with orbita's --script option (a script of user
# actions played against the real Qt windows: clicks and typing go to the
# widgets), taking a test of every item kind through the testing window,
# and saves PNG screenshots:
#
#   bash scripts/screenshots.sh [OUTDIR]      (default build/screenshots)
#
# BUILD names the build folder (default build), DISPLAY_NUMBER the X display
# Xvfb takes (default 97; auto: the first free one), SCREEN_SIZE its size
# (default 1280x1024), SEED the station's --seed (default none: the draws
# follow the clock).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-$build/screenshots}
number=${DISPLAY_NUMBER:-97}
size=${SCREEN_SIZE:-1280x1024}
seed=()
[ -z "${SEED:-}" ] || seed=(--seed "$SEED")

for tool in Xvfb "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
. scripts/xvfb.sh
. scripts/overview-steps.sh
cleanup() {
  stop_xvfb
  if [ -f "$work/pg.env" ]; then bash scripts/pg-test-cluster.sh stop "$work/pg.env"; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$number" "$size" "$work/xvfb.log" screenshots

mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# Dates and numbers in the station's regional formats.
unset LC_ALL
export LANG=${SCREENSHOT_LANG:-ru_RU.UTF-8}

# Today's schedule: login, the tree, a test chosen, the about window, the
# help, back to the login.
"$build/bin/orbita-demo" "$work/today" >/dev/null
cat >"$work/today.script" <<'EOF'
snap 01-login
choose ComboJur #1
snap 02-login-second-entry
choose ComboJur #0
type txtPassword "demo"
snap 03-login-password
click cmdOK
pause 600
snap 04-main-tree
node TrvBT "11key1"
snap 05-main-test-chosen
click ImgFon(2)
pause 400
snap 06-about
press Esc
click MnuTest(3)
pause 800
snap 07-help
click MnuTest(4)
pause 400
snap 08-login-again
click cmdCancel
EOF
"$build/bin/orbita" "${seed[@]}" --journal "$work/today/Jur.adm" --script "$work/today.script" --snapshots "$out"

# A schedule of another day: the message that no test is available today.
"$build/bin/orbita-demo" --date "$(date -d '-30 days' +%Y-%m-%d)" "$work/other" >/dev/null
cat >"$work/other.script" <<'EOF'
type txtPassword "demo"
click cmdOK
pause 400
snap 09-no-tests-message
press Enter
click cmdCancel
EOF
"$build/bin/orbita" "${seed[@]}" --journal "$work/other/Jur.adm" --script "$work/other.script" --snapshots "$out"

# A run through the testing window: the overview test takes one item of
# each kind in order (the first of each topic by mera1). The clicks and the
# typing go to the widgets as a person's would. The third matching item is
# swapped for one without an empty entry, so that every number can be
# handed out whatever the shuffle.
overview_steady_content >"$work/run-content.json"
"$build/bin/orbita-demo" --content "$work/run-content.json" "$work/run" >/dev/null
cat >"$work/run.script" <<'EOF'
type txtPassword "demo"
click cmdOK
pause 600
node TrvBT "11key1"
click MnuTest(2)
pause 600
snap 10-control-mode
choose Lst "Само - контроль"
click Cmd(0)
pause 800
snap 11-open-text
type OtvetTZ "Москва"
snap 12-open-text-typed
click CmdTest(1)
pause 300
snap 13-verdict
click CmdTest(2)
pause 400
snap 14-open-picture
type OtvetTZ "5"
click CmdTest(1)
click CmdTest(2)
pause 400
snap 15-choice-text
click FieldForCheck(0)
click FieldForText(2)
snap 16-choice-text-marked
click CmdTest(1)
click CmdTest(2)
pause 400
snap 17-choice-picture-content
click FieldForCheck(1)
click CmdTest(1)
click CmdTest(2)
pause 400
snap 18-choice-pictures
click FieldForCheck(0)
snap 19-choice-pictures-marked
click CmdTest(1)
click CmdTest(2)
pause 400
snap 20-choice-picture-and-pictures
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
pause 400
snap 21-order-text
click Nom(0)
click Nom(1)
snap 22-order-text-numbered
click Nom(2)
click Nom(3)
click Nom(4)
click CmdTest(1)
click CmdTest(2)
pause 400
snap 23-order-mixed
click Nom(0)
click Nom(1)
click Nom(2)
click Nom(3)
snap 24-order-mixed-numbered
click CmdTest(1)
click CmdTest(2)
pause 400
snap 25-order-pictures
click Nom(0)
click Nom(1)
click Nom(2)
click CmdTest(1)
click CmdTest(2)
pause 400
snap 26-match-text
click Nom(0)
snap 27-match-text-picked
click Nom(4)
snap 28-match-text-given
click Nom(1)
click Nom(5)
click Nom(2)
click Nom(6)
click Nom(3)
click Nom(7)
click CmdTest(1)
click CmdTest(2)
pause 400
snap 29-match-pictures
click Nom(0)
click Nom(3)
click Nom(1)
click Nom(4)
click Nom(2)
click Nom(5)
snap 30-match-pictures-given
click CmdTest(1)
click CmdTest(2)
pause 400
snap 31-match-text-pictures
click Nom(0)
click Nom(4)
click Nom(1)
click Nom(5)
click Nom(2)
click Nom(6)
click Nom(3)
click Nom(7)
click CmdTest(1)
snap 32-match-text-pictures-verdict
click CmdTest(2)
pause 800
snap 33-result-screen
click CmdRezultTesting(0)
pause 600
node TrvBT "14key5"
click MnuTest(2)
pause 600
snap 34-conditions
click CheckShow(3)
type Txt_Time(0) "1"
press Enter
type Txt_Time(1) "30"
snap 35-conditions-limited
click CmdDalee
pause 400
snap 36-level
click Option1(1)
snap 37-level-chosen
click Command1(0)
pause 400
click MnuTest(4)
pause 400
click cmdCancel
EOF
"$build/bin/orbita" "${seed[@]}" --journal "$work/run/Jur.adm" --script "$work/run.script" --snapshots "$out"

# Registration, on the overview test of the run above (its answers again).
# Hard control: another station (the sqlite3 shell) holds the system
# database's write lock when the run ends, so the result panel says that it
# retries, then that the results are registered. Soft control: registration
# after "Регистрация" meets a lock that another station releases after a
# while. Then a system database that cannot take results: the message, and
# the run kept on the station.
export XDG_DATA_HOME="$work/data"
identify='choose Combo(1) "Физико-математический факультет"
choose Combo(2) "2 курс"
choose Combo(3) "ФМ-21"
choose Combo(4) "Волков Дмитрий Андреевич"
click Cmd(0)'
answers=$(sed -n '/^type OtvetTZ "Москва"/,/^snap 32-/p' "$work/run.script" | grep -v '^snap ')
# The overview test in a control mode: #1 soft, #2 hard.
overview() {
  printf 'type txtPassword "demo"\nclick cmdOK\npause 600\nnode TrvBT "11key1"\nclick MnuTest(2)\npause 600\n'
  printf 'choose Lst #%s\nclick Cmd(0)\npause 600\n' "$1"
  [ "$1" = 2 ] && printf '%s\npause 800\n' "$identify"
  printf '%s\nclick CmdTest(2)\n' "$answers"
}
leave='click CmdRezultTesting(0)
pause 400
click MnuTest(4)
pause 400
click cmdCancel'
marked() { [ -n "$(sqlite3 "$1" "select intest from BSTLevel4 where idst=7")" ]; }

"$build/bin/orbita-demo" --content "$work/run-content.json" "$work/hard" >/dev/null
sys="$work/hard/DemoSDB.mdb"
{ overview 2; printf 'pause 3500\nsnap 40-hard-registration-retried\npause 14000\nsnap 41-hard-registered\n%s\n' "$leave"; } >"$work/hard.script"
# The run takes about 30 s after the identification; the lock is held from
# then until a few seconds after the run has ended.
( until marked "$sys"; do sleep 0.05; done; sleep 1
  printf 'BEGIN IMMEDIATE;\nUPDATE BSTLevel0 SET nameLib=nameLib;\n.shell sleep 36\nCOMMIT;\n' | sqlite3 "$sys" ) &
holder=$!
"$build/bin/orbita" "${seed[@]}" --journal "$work/hard/Jur.adm" --script "$work/hard.script" --snapshots "$out"
wait "$holder"

"$build/bin/orbita-demo" --content "$work/run-content.json" "$work/soft" >/dev/null
sys="$work/soft/DemoSDB.mdb"
sqlite3 "$sys" "CREATE TRIGGER refuse BEFORE INSERT ON RTsecond BEGIN SELECT RAISE(ABORT, 'refused'); END"
{ overview 1; printf 'pause 800\nsnap 42-soft-result\nclick CmdRezultTesting(2)\npause 600\n%s\npause 1500\n' "$identify"
  printf 'snap 43-soft-registration-kept\npress Enter\npause 400\nsnap 44-soft-kept-result\n'
  printf 'click CmdRezultTesting(0)\npause 400\nsnap 44-soft-kept-main-window\n'
  printf 'pause 63000\nclick MnuTest(4)\npause 400\nclick cmdCancel\n'; } >"$work/soft.script"
# The table takes rows again once the run is kept; the station registers it
# by itself within a minute while it waits in the library.
rm -f "$out/43-soft-registration-kept.png"
before=$(sqlite3 "$sys" "select count(*) from RTfirst")
( until [ -f "$out/43-soft-registration-kept.png" ]; do sleep 0.05; done; sqlite3 "$sys" "DROP TRIGGER refuse" ) &
dropper=$!
"$build/bin/orbita" "${seed[@]}" --journal "$work/soft/Jur.adm" --script "$work/soft.script" --snapshots "$out"
wait "$dropper"
[ "$(sqlite3 "$sys" "select count(*) from RTfirst")" -eq $((before + 1)) ] ||
  { echo "screenshots: the kept soft-control run was not registered while the station waited" >&2; exit 1; }

"$build/bin/orbita-demo" --content "$work/run-content.json" "$work/lost" >/dev/null
sqlite3 "$work/lost/DemoSDB.mdb" "DROP TABLE RTsecond"
{ overview 2; printf 'pause 800\nsnap 45-registration-failed-message\npress Enter\npause 400\nsnap 46-registration-kept\n%s\n' "$leave"; } >"$work/lost.script"
"$build/bin/orbita" "${seed[@]}" --journal "$work/lost/Jur.adm" --script "$work/lost.script" --snapshots "$out"

# Failures told at the login: today's schedule that cannot be read (grafik
# gone), and a PostgreSQL system database whose server takes no more
# connections (the role's limit), on a throw-away server of
# scripts/pg-test-cluster.sh; without one that picture is left out.
"$build/bin/orbita-demo" "$work/unreadable" >/dev/null
sqlite3 "$work/unreadable/DemoSDB.mdb" "DROP TABLE grafik"
printf 'type txtPassword "demo"\nclick cmdOK\npause 400\nsnap 47-schedule-unreadable\npress Enter\npause 400\nclick cmdCancel\n' \
  >"$work/unreadable.script"
"$build/bin/orbita" "${seed[@]}" --journal "$work/unreadable/Jur.adm" --script "$work/unreadable.script" --snapshots "$out"

bash scripts/pg-test-cluster.sh start "$work/pg.env" >/dev/null
# shellcheck disable=SC1091
. "$work/pg.env"
if [ -z "${ORBITA_PG_UNAVAILABLE:-}" ]; then
  PGPASSFILE=$ORBITA_PG_PASSFILE "$ORBITA_PG_BIN/psql" -q -h 127.0.0.1 -p "$ORBITA_PG_PORT" -U orbita postgres \
    -c "CREATE ROLE station LOGIN PASSWORD 'station-secret' CONNECTION LIMIT 0"
  "$build/bin/orbita-demo" "$work/full" >/dev/null
  sqlite3 "$work/full/Jur.adm" \
    "UPDATE Spisok SET pathSDB='postgresql://station:station-secret@127.0.0.1:$ORBITA_PG_PORT/postgres'"
  printf 'type txtPassword "demo"\nclick cmdOK\npause 400\nsnap 48-login-too-many-connections\npress Enter\npause 400\nclick cmdCancel\n' \
    >"$work/full.script"
  "$build/bin/orbita" "${seed[@]}" --journal "$work/full/Jur.adm" --script "$work/full.script" --snapshots "$out"
else
  echo "screenshots: no PostgreSQL server for 48-login-too-many-connections: $ORBITA_PG_UNAVAILABLE" >&2
fi
bash scripts/pg-test-cluster.sh stop "$work/pg.env"

echo "screenshots in $out"
