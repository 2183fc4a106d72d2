#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite under CTest: once in
# Release (GCC) and once with AddressSanitizer + UndefinedBehaviorSanitizer (clang), then the
# thread tests with ThreadSanitizer (clang). Two compilers, so both stay warning-clean.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
bash scripts/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

JOBS="$(nproc)"

# One X server for the editor tests, for the whole run.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  export DISPLAY=:97
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

# The player's own presets live under XDG_DATA_HOME: the suite lists and writes its own,
# never the ones of whoever runs it. Tests that save presets make their own folder too.
XDG_DATA_HOME="$(mktemp -d)"
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
cmake --build build/test -j"$JOBS"
ctest --test-dir build/test --output-on-failure -j"$JOBS"

# Sanitizer run. Real hosts (qtractor, Ardour) cannot load an ASan object; they run above.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Line tables only (-g1): enough for the sanitizers' stack traces, and much cheaper to build.
# clang builds the sanitizer trees: the second compiler of the suite, and the quicker one there.
SAN_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
cmake -S . -B build/asan "${SAN_FLAGS[@]}" -DQ729_SANITIZE=ON -DQ729_BENCH=OFF
cmake --build build/asan -j"$JOBS"
ctest --test-dir build/asan --output-on-failure -j"$JOBS" -LE 'realhost|nosan'

# ThreadSanitizer run of the thread tests only, in a tree of the module and those tests: the
# host's audio and main threads beside the adapter's idle thread, the amp engine's worker
# thread under a playing instance, and a deliberate race the sanitizer must be seen to report.
cmake -S . -B build/tsan "${SAN_FLAGS[@]}" -DQ729_TSAN=ON
cmake --build build/tsan -j"$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan --output-on-failure -j"$JOBS"
