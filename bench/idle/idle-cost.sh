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
bus_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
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
# And a session bus in it, where a desktop session's user bus lives: without one, the first
# program that asks for the bus (Qt's accessibility does, in either window) would start one by
# dbus-launch, a cost no desktop has.
if command -v dbus-daemon >/dev/null; then
  dbus-daemon --session --address="unix:path=$runtime/bus" --fork --print-pid=3 \
    3>"$work/bus.pid" </dev/null >/dev/null 2>&1
  bus_pid=$(cat "$work/bus.pid")
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus
else
  echo "idle-cost: dbus-daemon is missing (package dbus-daemon); measuring without a session bus" >&2
fi
unset QT_QPA_PLATFORM
# Both in Japanese, so the program's Japanese texts and their font are what is measured. Qt reads
# the language from LANG itself; glibc needs no ja_JP locale for that, and LC_CTYPE keeps a
# UTF-8 character set where that locale is not generated.
export LANG=${BENCH_LANG:-ja_JP.UTF-8} LC_CTYPE=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

field() { sed -n "s/^$1=//p" "$2"; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }

# Start-up: one warm-up each (font and shader caches), then the runs in turns. The text floor
# is the empty window with one line of Japanese: what a first text costs any window.
text_floor_title="WiiTarvo text floor window"
"$probe" "$program_title" 0 -- "$program" >/dev/null 2>&1 || true
"$probe" "$floor_title" 0 -- "$floor" >/dev/null 2>&1 || true
"$probe" "$text_floor_title" 0 -- "$floor" --label >/dev/null 2>&1 || true
for who in program floor text_floor; do
  : >"$work/startup.$who"
  : >"$work/startup_cpu.$who"
done
# A run whose window never shows is counted and left out of the median.
failed=0
startup() {  # WHO TITLE PROGRAM [ARGS...]
  local who=$1 title=$2
  shift 2
  if "$probe" "$title" 0 -- "$@" >"$work/one" 2>>"$work/$who.log"; then
    field startup_ms "$work/one" >>"$work/startup.$who"
    field startup_cpu_ms "$work/one" >>"$work/startup_cpu.$who"
  else
    failed=$((failed + 1))
  fi
}
for _ in $(seq "$runs"); do
  startup program "$program_title" "$program"
  startup floor "$floor_title" "$floor"
  startup text_floor "$text_floor_title" "$floor" --label
done
echo "startup_failed_runs=$failed"
echo "startup_runs=$runs"
for who in program floor text_floor; do
  echo "startup_${who}_ms_all=$(tr '\n' ' ' <"$work/startup.$who")"
  echo "startup_${who}_ms=$(median <"$work/startup.$who")"
  echo "startup_cpu_${who}_ms=$(median <"$work/startup_cpu.$who")"
done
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
