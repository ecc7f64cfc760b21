#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (with clang where installed, and then the fuzz targets too) and runs the whole test suite there with halt_on_error=1. Every
# process writes its reports to build-asan/sanitizer-reports/ (log_path), the
# Access reader's forked child too, whose standard error goes nowhere; the
# Access bad-input test fails a case that left a report, and this script
# fails when any report was written.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
start=$(date +%s)
# With clang (faster to build than g++ here) the same tree also holds the
# fuzz targets, instrumented for libFuzzer: FUZZ_BUILD=build-asan
# scripts/fuzz.sh then runs them without another build.
compilers=()
if command -v clang++ >/dev/null && command -v clang >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORBITA_FUZZ=ON)
fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBITA_SANITIZE=ON -DORBITA_BENCHMARKS=OFF \
  "${compilers[@]}" >/dev/null || exit 1
cmake --build build-asan -j"$jobs" >build-asan/sanitize-build.log 2>&1 || { tail -30 build-asan/sanitize-build.log; exit 1; }
built=$(date +%s)
echo "run-sanitizers: built in $((built - start)) s"
reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900
status=$?
echo "run-sanitizers: tests ran in $(( $(date +%s) - built )) s"
if [ -n "$(ls -A "$reports")" ]; then
  echo "run-sanitizers: reports in $reports:"
  head -40 "$reports"/*
  status=1
fi
exit $status
