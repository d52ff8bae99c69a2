#!/usr/bin/env bash
# Installs what is missing, checks the format of the C++ files, builds, and runs every test tier:
# unit, real desktop (Xvfb and a tray host), the real kernel in a virtual machine, the package's
# contents, and a minute of fuzzing per target. Under CI (CI=true) warnings are errors, the
# unit and desktop tests also run under AddressSanitizer+UBSan and the unit tests under
# ThreadSanitizer, and at the end the unit and desktop tiers are built and run again on Debian 13
# (scripts/test-debian13.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

echo "=== format"
bash scripts/check-format.sh

jobs=$(nproc)
run_preset() {
  local preset=$1; shift
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" "$@"
}

# ctest shows a passing tier's output nowhere; the virtual machine's cases and what the Wayland
# client received are worth a line each in the log.
vm_summary() {
  local run=build/$1/tests/vm/run
  [ -f "$run/results" ] || return 0
  echo "=== vm tier cases"
  awk '{ printf "%s %s (%d ms)\n", $1, $2, $4 }' "$run/results"
  grep -h 'RETRY' "$run/console.log" 2>/dev/null || true
  grep -h -e 'reached wev as' -e 'asked to minimise' "$run/66-wayland.log" 2>/dev/null || true
}

if [ "${CI:-}" = true ]; then
  run_preset ci
  vm_summary ci
  # The sanitizers' options and suppressions are in the asan and tsan test presets.
  run_preset asan -L 'unit|desktop'
  # The tsan test preset leaves out the tests that paint the window and its pictures: Qt fills
  # large areas with pool threads of its own, ordered by a futex ThreadSanitizer cannot see, and no
  # thread of ours is involved. It also leaves out the file picker's test, which builds the system
  # services: their session backend starts Qt's D-Bus thread, whose locking it cannot see either.
  run_preset tsan -L unit
else
  run_preset default
  vm_summary default
fi

echo "=== fuzzing"
bash tests/fuzz/run-fuzz.sh "${FUZZ_SECONDS:-60}"

if [ "${CI:-}" = true ]; then
  # The current stable release, whatever this machine runs: its GCC, Qt, CMake and Google
  # Benchmark are newer than Debian 12's.
  bash scripts/test-debian13.sh
fi
