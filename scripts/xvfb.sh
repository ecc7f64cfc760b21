# Sourced by the scripts that drive the station under a virtual display.
#
#   start_xvfb NUMBER SIZE LOG NAME   starts Xvfb on :NUMBER (SIZE e.g. 1280x1024;
#                                     NUMBER auto: the first free display),
#                                     waits for its socket, exports DISPLAY;
#                                     exits naming NAME when it does not come up
#   stop_xvfb                         stops it and waits until its socket is gone,
#                                     so that the next run can take the display

xvfb=

start_xvfb() {
  local number=$1 size=$2 log=$3 name=$4
  if [ "$number" = auto ]; then
    # Xvfb takes a free display and writes its number once it listens.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 3>"$log.display" &
    xvfb=$!
    for _ in $(seq 300); do
      number=$(tr -dc 0-9 <"$log.display")
      [ -n "$number" ] && break
      sleep 0.1
    done
    [ -n "$number" ] || { echo "$name: Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
  else
    Xvfb ":$number" -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
    xvfb=$!
  fi
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
  done
  [ -e "/tmp/.X11-unix/X$number" ] || { echo "$name: Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
  export DISPLAY=":$number"
}

stop_xvfb() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  xvfb=
}
