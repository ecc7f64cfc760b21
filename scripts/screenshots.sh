#!/usr/bin/env bash
# Starts the station under Xvfb on freshly made demo databases, logs in and
# walks through the windows with orbita's --script option (a script of user
# actions played against the real Qt windows), saving PNG screenshots:
#
#   bash scripts/screenshots.sh [OUTDIR]      (default build/screenshots)
#
# BUILD names the build folder (default build), DISPLAY_NUMBER the X display
# Xvfb takes (default 97).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-$build/screenshots}
number=${DISPLAY_NUMBER:-97}

for tool in Xvfb "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$number" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$number" ] || { echo "screenshots: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

mkdir -p "$out"
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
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
"$build/bin/orbita" --journal "$work/today/Jur.adm" --script "$work/today.script" --snapshots "$out"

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
"$build/bin/orbita" --journal "$work/other/Jur.adm" --script "$work/other.script" --snapshots "$out"

echo "screenshots in $out"
