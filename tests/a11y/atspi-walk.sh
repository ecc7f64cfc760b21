#!/usr/bin/env bash
# The demo's overview test (test 11) read through the accessibility bus, as
# a screen reader (Orca) reads it: under Xvfb with openbox, a session D-Bus
# and the AT-SPI bus, the station plays a script from the login through the
# identification window (hard control), and tests/a11y/atspi_walk.py dumps
# the accessibility tree there, at every item and at the result screen,
# answers the items through the accessibility actions and checks names,
# roles, states and the focus (see the script's header).
#
#   bash tests/a11y/atspi-walk.sh [OUTDIR]
#
# Exit 0 when the walk held, 1 when not, 77 when a tool is missing (CTest
# then reports the test as skipped). The trees are kept in OUTDIR when it
# is given. BUILD names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
out=${1:-}
python=${PYTHON:-/usr/bin/python3}  # the system Python, where python3-pyatspi is

for tool in Xvfb openbox xdotool dbus-run-session "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "atspi-walk: skipped: $tool is missing" >&2; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "atspi-walk: skipped: at-spi2-core is missing" >&2; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null || { echo "atspi-walk: skipped: python3-pyatspi is missing" >&2; exit 77; }

# Inside a session bus of its own, where the AT-SPI bus is started on demand.
if [ -z "${ATSPI_WALK_SESSION:-}" ]; then
  export ATSPI_WALK_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
dumps=${out:-$work/trees}
mkdir -p "$dumps"
. scripts/xvfb.sh
station= wm=
cleanup() {
  [ -n "$station" ] && kill "$station" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb auto 1280x1024 "$work/xvfb.log" atspi-walk
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_CONFIG_HOME/orbita"
echo grab=off >"$XDG_CONFIG_HOME/orbita/kiosk"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!

"$build/bin/orbita-demo" "$work/demo" >/dev/null
# Hard control (#2): the library, the choice of mode and the identification
# window come, each with a pause that is the time the walk reads it in. The
# items are the walk's.
cat >"$work/run.script" <<'EOF'
type txtPassword "demo"
click cmdOK
pause 6000
node TrvBT "11key1"
click MnuTest(2)
pause 6000
choose Lst #2
click Cmd(0)
pause 6000
choose Combo(1) "Физико-математический факультет"
choose Combo(2) "2 курс"
choose Combo(3) "ФМ-21"
choose Combo(4) "Волков Дмитрий Андреевич"
click Cmd(0)
EOF
"$build/bin/orbita" --journal "$work/demo/Jur.adm" --script "$work/run.script" --snapshots "$work/snaps" \
  >"$work/orbita.log" 2>&1 &
station=$!

status=0
timeout 600 "$python" tests/a11y/atspi_walk.py "$dumps" || status=$?
if [ "$status" -ne 0 ]; then
  echo "atspi-walk: the station's standard error:" >&2
  tail -n 40 "$work/orbita.log" >&2 || true
  [ -z "$out" ] && { echo "atspi-walk: the last tree:" >&2; cat "$(ls "$dumps"/* | tail -n 1)" >&2 2>/dev/null || true; }
  exit 1
fi
