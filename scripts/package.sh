#!/usr/bin/env bash
# Builds the Debian packages orbita and orbita-tools into build/ and checks
# them: lintian must report no error and no warning (its whole output is
# printed), each manual page must render, and the installed layout must work
# (orbita-import reaches its helper in libexec/orbita). MAINTAINER="Name
# <address>" names the packages' maintainer.
#
#   bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
maintainer=()
[ -z "${MAINTAINER:-}" ] || maintainer=(-DORBITA_MAINTAINER="$MAINTAINER")
cmake -S . -B "$build" "${maintainer[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/package-build.log" 2>&1 || { tail -30 "$build/package-build.log"; exit 1; }
rm -f "$build"/orbita*_*.deb
(cd "$build" && cpack -G DEB >package-cpack.log 2>&1) || { tail -30 "$build/package-cpack.log"; exit 1; }
debs=("$build"/orbita*_*.deb)

echo "package: lintian ${debs[*]}"
rc=0
lintian --pedantic --display-info --fail-on error,warning "${debs[@]}" >"$build/lintian.log" 2>&1 || rc=$?
grep -v '^running with root privileges' "$build/lintian.log" || true
[ "$rc" -eq 0 ] || { echo "package: lintian reports errors or warnings (exit $rc)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$root/man.log" || true
  [ ! -s "$root/man.log" ] || { echo "package: $page:"; cat "$root/man.log"; exit 1; }
done
"$root/usr/bin/orbita-import" --version | grep -q '^orbita-import ' ||
  { echo "package: the installed orbita-import does not reach orbita-import-full" >&2; exit 1; }
echo "package: lintian clean, $(ls "$root"/usr/share/man/man1 | wc -l) manual pages, installed layout works"
