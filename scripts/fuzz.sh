#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS seconds (default 60) on
# its seed corpus: fuzz/corpus/TARGET, copied to BUILD/corpus/TARGET so that
# what the fuzzer adds stays out of the repository; the Access target also
# starts from two Access fixtures. With clang (packages clang and
# libclang-rt-dev) the targets are libFuzzer binaries with ASan and UBSan;
# without it, plain mutation loops built by the default compiler with the
# same sanitizers. Inputs that crash are left in BUILD/artifacts/. BUILD is
# $build/, or the tree FUZZ_BUILD names that was configured with
# -DORBITA_FUZZ=ON (CI uses the sanitizer build's, build-asan/, whose
# objects the targets share). CI runs each target for a few seconds.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ole_picture launch_line grade_scale judge access_file sqlite_file)

build=${FUZZ_BUILD:-build-fuzz}
if [ -z "${FUZZ_BUILD:-}" ]; then
  compilers=()
  if command -v clang++ >/dev/null && command -v clang >/dev/null; then
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBITA_FUZZ=ON -DBUILD_TESTING=OFF "${compilers[@]}" \
    >/dev/null || exit 1
elif ! grep -q '^ORBITA_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $build is not configured with -DORBITA_FUZZ=ON" >&2
  exit 1
fi
jobs=${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
cmake --build "$build" -j"$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}") >"$build/fuzz-build.log" 2>&1 ||
  { tail -30 "$build/fuzz-build.log"; exit 1; }
libfuzzer=0
grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$build/CMakeCache.txt" && libfuzzer=1

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p $build/artifacts
summary=()
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$t/* "$corpus"/ 2>/dev/null
  [ "$t" = access_file ] && cp -n tests/fixtures/access/DateTestDatabase.mdb tests/fixtures/access/ASampleDatabase.accdb "$corpus"/
  log=$build/fuzz_$t.log
  echo "== fuzz_$t for ${seconds}s"
  if [ $libfuzzer = 1 ]; then
    options=(-max_total_time="$seconds" -print_final_stats=1 -detect_leaks=0 -timeout=20 -rss_limit_mb=2560
             -artifact_prefix=$build/artifacts/$t-)
    # libmdb is not instrumented and may fail on its own; fork mode keeps
    # going and counts what it found.
    [ "$t" = access_file ] && options+=(-fork=2 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    $build/bin/fuzz_$t "${options[@]}" "$corpus" >"$log" 2>&1
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  else
    $build/bin/fuzz_$t -seconds="$seconds" -artifact=$build/artifacts/$t-crash "$corpus" >"$log" 2>&1
    rc=$?
    runs=$(grep -o '[0-9]* runs' "$log" | grep -o '^[0-9]*' | tail -1)
  fi
  found=$(ls $build/artifacts | grep -c "^$t-")
  summary+=("fuzz_$t: ${runs:-?} runs, exit $rc, $found saved inputs")
  if [ "$t" = access_file ] && [ $libfuzzer = 1 ]; then
    # libmdb's own exhaustion of memory or time on a damaged file (the
    # station reads Access files in a child process with limits) is kept
    # for study but fails nothing; a crash does.
    # CI sets FUZZ_ACCESS_CRASHES_FAIL=0: a crash of libmdb itself, which a
    # few seconds of fuzzing meet only now and then, would make its runs
    # fail at random; the input is kept and named all the same.
    if [ "$(ls $build/artifacts | grep -c "^$t-crash-")" -ne 0 ]; then
      echo "fuzz_$t: crashing inputs kept in $build/artifacts" >&2
      [ "${FUZZ_ACCESS_CRASHES_FAIL:-1}" = 0 ] || status=1
    fi
  else
    [ $rc -eq 0 ] && [ "$found" -eq 0 ] || status=1
  fi
  tail -3 "$log"
done
echo
printf '%s\n' "${summary[@]}"
exit $status
