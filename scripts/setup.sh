#!/usr/bin/env bash
# Installs the Debian packages the station needs to build, run and test, and
# builds into build/ (executables in build/bin/): everything, or only the
# targets named (bash scripts/setup.sh orbita orbita-demo).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
          libsqlite3-dev libpq-dev postgresql libssl-dev libicu-dev mdbtools-dev mdbtools fonts-liberation2 xvfb xauth
          qt6-translations-l10n xdotool openbox wmctrl imagemagick sqlite3 libxcb1-dev x11-utils xterm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
      echo "setup: install them as root (apt-get install ${missing[*]}) and run this again" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
