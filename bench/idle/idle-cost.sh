#!/usr/bin/env bash
# Idle cost and start-up time of the program beside the floor window, under a private Xvfb.
#
#   bench/idle/idle-cost.sh BUILD_DIR [IDLE_SECONDS=10] [STARTUP_RUNS=5]
#
# The program is measured with its settings window shown and the link not running: a running
# link needs a remote. Prints key=value lines; run-bench.sh turns them into its table.
set -euo pipefail
build=$(cd "$1" && pwd)
idle_seconds=${2:-10}
runs=${3:-5}

program=$build/WiiTarvo_QZ
floor=$build/bench/bench_minimal_window
probe=$build/bench/bench_window_probe
program_title="Wii-Tarvo: Orbhold"
floor_title="WiiTarvo floor window"
for f in "$program" "$floor" "$probe"; do
  [ -x "$f" ] || { echo "idle-cost: $f is missing; build first" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "idle-cost: Xvfb is missing (package xvfb)" >&2; exit 2; }

work=$(mktemp -d)
runtime=
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  [ -n "$runtime" ] && rm -rf "$runtime"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "idle-cost: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=:$(head -n1 "$work/display")
# The runtime folder on a tmpfs, as a desktop session has it (/run/user/UID): the program's
# single-instance lock file is synced when it is taken, which costs a disk write elsewhere.
runtime_base=/dev/shm
[ -d "$runtime_base" ] && [ -w "$runtime_base" ] || runtime_base=$work
runtime=$(mktemp -d "$runtime_base/wiitarvo-bench.XXXXXX")
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
unset QT_QPA_PLATFORM
# Both in Japanese, so the program's Japanese texts and their font are what is measured. Qt reads
# the language from LANG itself; glibc needs no ja_JP locale for that, and LC_CTYPE keeps a
# UTF-8 character set where that locale is not generated.
export LANG=${BENCH_LANG:-ja_JP.UTF-8} LC_CTYPE=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

field() { sed -n "s/^$1=//p" "$2"; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }

# Start-up: one warm-up each (font and shader caches), then the runs in turns.
"$probe" "$program_title" 0 -- "$program" >/dev/null 2>&1 || true
"$probe" "$floor_title" 0 -- "$floor" >/dev/null 2>&1 || true
: >"$work/startup.program"
: >"$work/startup.floor"
: >"$work/startup_cpu.program"
: >"$work/startup_cpu.floor"
# A run whose window never shows is counted and left out of the median.
failed=0
startup() {  # WHO TITLE PROGRAM
  if "$probe" "$2" 0 -- "$3" >"$work/one" 2>>"$work/$1.log"; then
    field startup_ms "$work/one" >>"$work/startup.$1"
    field startup_cpu_ms "$work/one" >>"$work/startup_cpu.$1"
  else
    failed=$((failed + 1))
  fi
}
for _ in $(seq "$runs"); do
  startup program "$program_title" "$program"
  startup floor "$floor_title" "$floor"
done
echo "startup_failed_runs=$failed"
echo "startup_runs=$runs"
echo "startup_program_ms_all=$(tr '\n' ' ' <"$work/startup.program")"
echo "startup_floor_ms_all=$(tr '\n' ' ' <"$work/startup.floor")"
echo "startup_program_ms=$(median <"$work/startup.program")"
echo "startup_floor_ms=$(median <"$work/startup.floor")"
echo "startup_cpu_program_ms=$(median <"$work/startup_cpu.program")"
echo "startup_cpu_floor_ms=$(median <"$work/startup_cpu.floor")"
echo "program_lang=$LANG"

# Idle: both at once on the same display, over the same seconds.
"$probe" "$program_title" "$idle_seconds" -- "$program" >"$work/idle.program" 2>>"$work/program.log" &
p1=$!
"$probe" "$floor_title" "$idle_seconds" -- "$floor" >"$work/idle.floor" 2>>"$work/floor.log" &
p2=$!
wait "$p1" || echo "idle-cost: the program's idle run failed" >&2
wait "$p2" || echo "idle-cost: the floor's idle run failed" >&2
for who in program floor; do
  for key in idle_seconds cpu_ms_per_s_stat cpu_ms_per_s_sched rss rss_peak threads; do
    echo "idle_${who}_$key=$(field "$key" "$work/idle.$who")"
  done
done
if [ -s "$work/program.log" ]; then
  echo "program_stderr_first_line=$(head -n1 "$work/program.log")"
fi
