#!/usr/bin/env bash
# Compares two builds of the station, e.g. before and after a change of the
# inside that must change nothing a person sees or a database receives:
#
#   bash scripts/compare-builds.sh BUILD_A BUILD_B [OUTDIR]   (default build/compare)
#
# Under each build, with the same --seed (SEED, default 1) so that the
# random draws are the same: the screenshots of scripts/screenshots.sh and
# of scripts/keyboard-run.sh, each on a display of its own, and orbita-sim's
# JSON on the README's orbita-sim examples and on a run of each demo test
# (fresh demo databases of one date, one clock time). It then names every
# screenshot whose pixels differ or that only one build made
# (scripts/compare-screenshots.py), and every JSON that differs (the diff is
# kept in OUTDIR/sim-diff/); OUTDIR/report.txt keeps the report. Exit 0 when
# all is the same, 1 when something differs, 2 for a wrong command line.
#
# The station under Xvfb follows the real clock, so a screen that shows a
# time (the testing window's clock, a run's times) may differ by a second
# between two runs of one build: where the script player's table of texts
# shows that only times differ, the pair is reported as differing in shown
# times alone and does not count as a difference. ONLY=screens or ONLY=sim
# takes one half.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: bash scripts/compare-builds.sh BUILD_A BUILD_B [OUTDIR]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
a=$(realpath "$1")
b=$(realpath "$2")
out=${3:-build/compare}
seed=${SEED:-1}
only=${ONLY:-all}
case "$only" in all | screens | sim) ;; *) echo "compare-builds: ONLY is screens or sim" >&2; exit 2 ;; esac
tools=(orbita-sim orbita-demo)
[ "$only" = sim ] || tools+=(orbita)
for build in "$a" "$b"; do
  for tool in "${tools[@]}"; do
    [ -x "$build/bin/$tool" ] || { echo "compare-builds: $build/bin/$tool is missing (build it first)" >&2; exit 2; }
  done
done
[ "$only" = sim ] || command -v compare >/dev/null ||
  { echo "compare-builds: ImageMagick's compare is missing (bash scripts/setup.sh --test)" >&2; exit 2; }

rm -rf "$out"
mkdir -p "$out/A" "$out/B" "$out/sim-diff"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "A = $a" >"$out/builds.txt"
echo "B = $b" >>"$out/builds.txt"

# --- the screens --------------------------------------------------------------------

screens() {  # screens BUILD SIDE
  local build=$1 side=$2
  BUILD=$build SEED=$seed DISPLAY_NUMBER=auto bash scripts/screenshots.sh "$out/$side/screenshots" \
    >"$out/$side/screenshots.log" 2>&1 || { echo "compare-builds: scripts/screenshots.sh failed under $build" \
    "(see $out/$side/screenshots.log)" >&2; return 1; }
  BUILD=$build SEED=$seed DISPLAY_NUMBER=auto bash scripts/keyboard-run.sh "$out/$side/keyboard-run" \
    >"$out/$side/keyboard-run.log" 2>&1 || { echo "compare-builds: scripts/keyboard-run.sh failed under $build" \
    "(see $out/$side/keyboard-run.log)" >&2; return 1; }
}

# --- orbita-sim ---------------------------------------------------------------------

sim_date=2026-03-05
sim_now="2026-03-05 10:00:00"
# The README's examples, and each demo test of today's schedule from the
# library to its result screen, answered wrongly: the first control mode
# offered (a test of one mode asks none), the identification of hard
# control, the conditions and the level where the test asks for them.
awk '/^```orbita-sim$/ { n++; file = sprintf("'"$work"'/readme-%d.script", n); next }
     /^```/ { file = ""; next }
     file != "" { print > file }' README.md
mode='choose Lst #0
click Cmd(0)'
identify='choose Combo(1) "Физико-математический факультет"
choose Combo(2) "2 курс"
choose Combo(3) "ФМ-21"
choose Combo(4) "Волков Дмитрий Андреевич"
click Cmd(0)'
conditions='click CmdDalee'
level='click Option1(1)
click Command1(1)'
declare -A start=(
  [11]=$mode [12]=$identify [13]= [14]="$conditions"$'\n'"$level" [15]=$mode
  [21]=$mode [22]=$mode [23]="$mode"$'\n'"$conditions" [24]="$mode"$'\n'"$level" [25]=$identify
)
for test in "${!start[@]}"; do
  printf 'type txtPassword "demo"\nclick cmdOK\ntest %s\n%s\nanswer all wrong\nrecord\nclick CmdRezultTesting(0)\nclick MnuTest(4)\n' \
    "$test" "${start[$test]}" | grep -v '^$' >"$work/test-$test.script"
done

sim() {  # sim BUILD SIDE
  local build=$1 side=$2 script name
  mkdir -p "$out/$side/sim"
  for script in "$work"/*.script; do
    name=$(basename "$script" .script)
    # The same folder for both builds, so that the paths the JSON holds agree.
    rm -rf "$work/db" "$work/home"
    "$build/bin/orbita-demo" --date "$sim_date" "$work/db" >/dev/null
    XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state \
      XDG_CONFIG_DIRS=$work/home/system QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
      "$build/bin/orbita-sim" --journal "$work/db/Jur.adm" --now "$sim_now" --seed "$seed" "$script" \
      >"$out/$side/sim/$name.json" 2>"$out/$side/sim/$name.log" || true
  done
}

for side in A B; do
  build=$a
  [ "$side" = B ] && build=$b
  if [ "$only" != sim ]; then
    echo "compare-builds: the screenshots under $build" >&2
    screens "$build" "$side"
  fi
  if [ "$only" != screens ]; then
    echo "compare-builds: orbita-sim under $build" >&2
    sim "$build" "$side"
  fi
done

# --- the report ---------------------------------------------------------------------

differ=0
report() { echo "$*" | tee -a "$out/report.txt"; }
: >"$out/report.txt"
if [ "$only" != sim ]; then
  python3 scripts/compare-screenshots.py "$out/A" "$out/B" >"$out/screenshots.txt" || differ=1
  { grep -v '^same: ' "$out/screenshots.txt" || true; } | while read -r line; do report "$line"; done
  report "screenshots: $(grep -c '^same: ' "$out/screenshots.txt" || true) the same"
fi
if [ "$only" != screens ]; then
  same=0
  for json in "$out/A/sim/"*.json; do
    name=$(basename "$json")
    if diff -u "$json" "$out/B/sim/$name" >"$out/sim-diff/$name.diff"; then
      rm -f "$out/sim-diff/$name.diff"
      same=$((same + 1))
    else
      report "differs: sim/$name (diff in $out/sim-diff/$name.diff)"
      differ=1
    fi
  done
  report "orbita-sim: $same JSON the same"
fi
[ "$differ" = 0 ] && report "compare-builds: the two builds show and write the same" ||
  report "compare-builds: the builds differ (above; pictures in $out/A and $out/B)"
exit "$differ"
