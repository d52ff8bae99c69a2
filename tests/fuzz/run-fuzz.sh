#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) into build/fuzz and runs each
# for SECONDS_PER_TARGET seconds (default 60) over a scratch copy of its seed corpus, so the
# corpora in the repository never change. Exits non-zero when a target fails, naming the input
# that reproduces it:  build/fuzz/<target> <reproducer>
# The last line is always "N passed, N failed".
set -uo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/fuzz
targets=(fuzz_report_mapping fuzz_report_descriptor fuzz_settings_file fuzz_hidraw_input)

passed=0
failed=0
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS_PER_TARGET]" >&2
  failed=${#targets[@]}
  finish
fi

echo "=== fuzz build ($build)"
mkdir -p "$build"
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "configuring the fuzz targets failed" >&2
  failed=${#targets[@]}
  finish
fi
if ! cmake --build "$build" -j "$(nproc)"; then
  echo "building the fuzz targets failed" >&2
  failed=${#targets[@]}
  finish
fi

symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

work=$build/runs
rm -rf "$work"
# The settings target writes and syncs real files; on tmpfs that costs little.
scratch=$(mktemp -d /dev/shm/wiitarvo-fuzz.XXXXXX 2>/dev/null || mktemp -d "${TMPDIR:-/tmp}/wiitarvo-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts" "$scratch/$target"
  cp -r "$here/corpus/$target/." "$dir/corpus/" 2>/dev/null || true
  echo "=== $target: ${seconds}s"
  TMPDIR=$scratch/$target "$build/$target" "$dir/corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    >"$dir/log" 2>&1
  status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
    "$dir/log" | sed 's/^/  /'
  reproducers=$(find "$dir/artifacts" -type f | sort)
  if [ "$status" -eq 0 ] && [ -z "$reproducers" ]; then
    passed=$((passed + 1))
    echo "  PASS $target"
  else
    failed=$((failed + 1))
    tail -n 60 "$dir/log" | sed 's/^/  | /'
    echo "  FAIL $target (exit $status), log: $dir/log"
    for file in $reproducers; do echo "  reproducer: $file  (replay: $build/$target $file)"; done
  fi
done
finish
