#!/usr/bin/env bash
# Sets up, makes the demo databases for today and starts the station on them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build/bin/orbita-demo build/demo
exec build/bin/orbita --journal "$PWD/build/demo/Jur.adm" "$@"
