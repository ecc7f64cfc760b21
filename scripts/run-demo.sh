#!/usr/bin/env bash
# Sets up, makes the demo databases for today and starts the station on them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # xvfb-run needs Xvfb and xauth: installed before they are suggested.
  bash scripts/install-packages.sh xvfb xauth
  echo "run-demo: there is no display to show the station on." >&2
  echo "run-demo: start it on a virtual one instead:  xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run-demo.sh" >&2
  exit 1
fi
bash scripts/setup.sh orbita orbita-demo
build/bin/orbita-demo build/demo
exec build/bin/orbita --journal "$PWD/build/demo/Jur.adm" "$@"
