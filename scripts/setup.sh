#!/usr/bin/env bash
# Installs the Debian packages the station needs to build and run, and builds
# into build/ (executables in build/bin/): everything, or only the targets
# named (bash scripts/setup.sh orbita orbita-demo). With --test it also
# installs what the tests, the packaging check and the fuzz build need.
#
#   bash scripts/setup.sh [--test] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

# To build and run the station.
packages=(build-essential cmake pkg-config qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libxcb1-dev
          libsqlite3-dev libpq-dev libssl-dev libicu-dev mdbtools-dev fonts-liberation2)
# For the tests: the PostgreSQL server of the shared-database tests, a
# virtual display with a window manager and key presses for the desktop
# tests (xmessage of x11-utils and xterm for the kiosk session's), mdbtools'
# mdb-export and sqlite3 as references, ImageMagick for screenshots; the
# accessibility bus and pyatspi on a session D-Bus for what a screen reader
# hears; lintian and help2man for the package; clang for the fuzz targets;
# ccache to share objects between the builds of CI; Python for the check of
# the include layers and the scripts that read screenshots.
test_packages=(postgresql xvfb xauth xdotool openbox wmctrl x11-utils xterm imagemagick mdbtools sqlite3
               python3 at-spi2-core python3-pyatspi dbus-daemon dbus-x11
               lintian help2man clang libclang-rt-dev ccache)

if [ "${1:-}" = --test ]; then
  shift
  packages+=("${test_packages[@]}")
fi
bash scripts/install-packages.sh "${packages[@]}"

# ORBITA_RELWITHDEBINFO_FLAGS replaces the compiler flags of the build (CI:
# line tables only, for speed).
flags=()
[ -z "${ORBITA_RELWITHDEBINFO_FLAGS:-}" ] ||
  flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ORBITA_RELWITHDEBINFO_FLAGS"
         -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ORBITA_RELWITHDEBINFO_FLAGS")
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
