#!/usr/bin/env bash
# The kiosk session (packaging/orbita-kiosk), installed as the package
# installs it (cmake --install into a staging folder), on an Xvfb server of
# its own with no window manager:
#
#   - the installed files are there: the session script, the X and Wayland
#     session entries, the X server settings with DontVTSwitch and DontZap;
#   - the session runs the station alone: every window shown is the
#     station's;
#   - a crash of the station (kill -SEGV) starts it again;
#   - the station left normally (the login window's "Отмена") ends the
#     session, with exit 0;
#   - a station that keeps crashing ends the session (exit 1) after
#     ORBITA_KIOSK_RESTARTS starts again;
#   - started with no display, the session starts its own X server through
#     xinit with the kiosk's settings (a stand-in xinit records the call).
#
#   bash scripts/kiosk-session.sh [OUTDIR]
#
# Exit 0 when all of that held, 1 when not, 77 when a tool is missing.
# With OUTDIR it saves screenshots of the session there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${1:-}

for tool in Xvfb xdotool cmake "$build/bin/orbita" "$build/bin/orbita-demo"; do
  command -v "$tool" >/dev/null || { echo "kiosk-session: skipped: $tool is missing" >&2; exit 77; }
done
if [ -n "$out" ] && ! command -v import >/dev/null; then
  echo "kiosk-session: ImageMagick's import is missing for the screenshots" >&2
  exit 1
fi

work=$(mktemp -d)
. scripts/xvfb.sh
session=
cleanup() {
  [ -n "$session" ] && kill "$session" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "kiosk-session: $*" >&2
  echo "kiosk-session: the session's standard error:" >&2
  cat "$work/session.log" >&2 2>/dev/null || true
  exit 1
}
within() {  # within SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
shot() {
  [ -n "$out" ] || return 0
  mkdir -p "$out"
  import -window root "$out/$1.png"
  echo "kiosk-session: saved $out/$1.png"
}

# 1. The installed files.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
kiosk="$stage/usr/bin/orbita-kiosk"
[ -x "$kiosk" ] || fail "the session script is not installed as /usr/bin/orbita-kiosk"
grep -qx 'Exec=orbita-kiosk' "$stage/usr/share/xsessions/orbita-kiosk.desktop" ||
  fail "/usr/share/xsessions/orbita-kiosk.desktop does not start orbita-kiosk"
grep -qx 'Exec=cage -d -- orbita-kiosk' "$stage/usr/share/wayland-sessions/orbita-kiosk.desktop" ||
  fail "/usr/share/wayland-sessions/orbita-kiosk.desktop does not start orbita-kiosk under cage"
grep -qx 'TryExec=cage' "$stage/usr/share/wayland-sessions/orbita-kiosk.desktop" ||
  fail "the Wayland session is offered without cage"
for option in DontVTSwitch DontZap; do
  grep -q "Option \"$option\" \"true\"" "$stage/etc/X11/orbita-kiosk.conf" ||
    fail "/etc/X11/orbita-kiosk.conf does not set $option"
done
grep -qx /etc/X11/orbita-kiosk.conf packaging/conffiles || fail "the X server settings are no conffile of the package"

# 2. The session on an X server of its own, no window manager.
start_xvfb auto 1280x1024 "$work/xvfb.log" kiosk-session
export QT_QPA_PLATFORM=xcb
unset LC_ALL
export LANG=C.UTF-8
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
"$build/bin/orbita-demo" "$work/demo" >/dev/null

# The station of the session: the first start waits at the login window
# (it is killed there), the next one leaves by "Отмена".
printf 'pause 600000\n' >"$work/wait.script"
printf 'pause 1500\nclick cmdCancel\n' >"$work/leave.script"
# Under AddressSanitizer the SIGSEGV sent below must end the station as a
# crash does, not be reported as a fault of its own.
cat >"$work/station" <<EOF
#!/bin/sh
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}handle_segv=0"
echo x >>"$work/starts"
script="$work/leave.script"
[ "\$(wc -l <"$work/starts")" -eq 1 ] && script="$work/wait.script"
exec "$(cd "$build/bin" && pwd)/orbita" "\$@" --script "\$script" --snapshots "$work/snaps"
EOF
chmod +x "$work/station"

ORBITA_KIOSK_STATION="$work/station" "$kiosk" --journal "$work/demo/Jur.adm" >"$work/session.log" 2>&1 &
session=$!

starts() {
  wc -l <"$work/starts" 2>/dev/null || echo 0
}
# The process id of the station whose login window is shown.
station_pid=
station_shown() {
  kill -0 "$session" 2>/dev/null || fail "the session ended early"
  local w
  w=$(xdotool search --onlyvisible --name '^Орбита' 2>/dev/null | head -1)
  [ -n "$w" ] && station_pid=$(xdotool getwindowpid "$w" 2>/dev/null)
}
# Every window shown (but the root) belongs to the station now running.
alone() {
  local w pid root
  root=$(xdotool search --maxdepth 0 --name '' 2>/dev/null)
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$w" = "$root" ] && continue
    pid=$(xdotool getwindowpid "$w" 2>/dev/null || echo none)
    [ "$pid" = "$station_pid" ] || fail "window $w ($(xdotool getwindowname "$w" 2>/dev/null)) is not the station's"
  done
}

within 60 station_shown || fail "the session did not show the station"
first=$station_pid
alone
shot session-station-alone
kill -SEGV "$first"
restarted() {
  station_shown && [ "$station_pid" != "$first" ]
}
within 60 restarted || fail "the station was not started again after its crash"
[ "$(starts)" -eq 2 ] || fail "the station was started $(starts) times, not twice"
alone
grep -q 'the station ended abnormally (exit 139, signal 11); starting it again' "$work/session.log" ||
  fail "the session did not say why it started the station again"
shot session-station-restarted
session_ended() {
  ! kill -0 "$session" 2>/dev/null
}
within 60 session_ended || fail "leaving the station did not end the session"
status=0
wait "$session" || status=$?
session=
[ "$status" -eq 0 ] || fail "the session ended with exit code $status after the station was left"
[ "$(starts)" -eq 2 ] || fail "the station was started again after it was left"

# 3. A station that keeps crashing ends the session.
cat >"$work/crasher" <<EOF
#!/bin/sh
echo x >>"$work/crashes"
kill -SEGV \$\$
EOF
chmod +x "$work/crasher"
status=0
ORBITA_KIOSK_STATION="$work/crasher" ORBITA_KIOSK_RESTARTS=3 timeout 60 "$kiosk" >"$work/session.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a station that keeps crashing ended the session with $status, not 1"
[ "$(wc -l <"$work/crashes")" -eq 4 ] || fail "the crashing station was started $(wc -l <"$work/crashes") times, not 4"
grep -q 'ended abnormally 4 times within a minute' "$work/session.log" || fail "the session did not say why it ended"

# 4. From a text console: an X server of its own with the kiosk's settings.
mkdir -p "$work/fakebin"
cat >"$work/fakebin/xinit" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/xinit.args"
EOF
chmod +x "$work/fakebin/xinit"
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/fakebin:$PATH" XDG_VTNR=7 "$kiosk" --journal /srv/Jur.adm \
  >"$work/session.log" 2>&1 || fail "the session did not start its X server"
args=$(tr '\n' ' ' <"$work/xinit.args")
case "$args" in
  "$kiosk --journal /srv/Jur.adm -- /usr/bin/X :"*" -config orbita-kiosk.conf -nolisten tcp -keeptty vt7 ") ;;
  *) fail "xinit was called as \"$args\"" ;;
esac
echo "kiosk-session: the session ran the station alone, started it again after a crash, ended when it was left and when it kept crashing, and starts its own X server with the kiosk's settings"
