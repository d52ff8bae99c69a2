#!/usr/bin/env bash
# Builds and runs every benchmark, then prints a compact table of the figures.
#
#   bash bench/run-bench.sh              # configures and builds the "default" preset first
#   bash bench/run-bench.sh BUILD_DIR    # uses that build directory (its bench targets are
#                                        # brought up to date)
#   WITH_VM=1 bash bench/run-bench.sh    # also the link's figures in the test machine (about
#                                        # two minutes; needs the vm packages)
#
# Environment: IDLE_SECONDS (10), STARTUP_RUNS (15), READER_SECONDS (2), READER_ROUNDS (3).
# Nothing here fails because the machine is slow: the figures are printed, not judged, apart
# from the met/missed column against the goals written beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(WiiTarvo_QZ bench_report_path bench_reader_throughput bench_minimal_window
         bench_window_probe bench_linked_idle)

if [ $# -ge 1 ]; then
  build=$(cd "$1" && pwd)
else
  (cd "$root" && cmake --preset default >/dev/null)
  build=$root/build/default
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

out=$build/bench-results
mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== bench_report_path" >&2
"$build/bench/bench_report_path" --benchmark_min_time=1 >"$out/report_path.txt" 2>&1
echo "== bench_reader_throughput" >&2
"$build/bench/bench_reader_throughput" "${READER_SECONDS:-2}" "${READER_ROUNDS:-3}" \
  >"$out/reader_throughput.txt" 2>&1
echo "== idle cost and start-up" >&2
bash "$root/bench/idle/idle-cost.sh" "$build" "${IDLE_SECONDS:-10}" "${STARTUP_RUNS:-15}" \
  >"$out/idle_cost.txt" 2>&1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

declare -A v
while IFS='=' read -r key value; do
  [[ $key =~ ^[a-z0-9_]+$ ]] && v[$key]=$value
done < <(cat "$out"/report_path.txt "$out"/reader_throughput.txt "$out"/idle_cost.txt |
         sed 's/\x1b\[[0-9;]*m//g')
get() { echo "${v[$1]:-?}"; }
kb() { get "$1" | sed 's/ kB//'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a+0 > 0 && b+0 > 0) printf "%.2fx", a / b; else print "-" }'; }
# "<= LIMITx: met" or "missed" for the ratio of A to B; "not measured" without both figures.
ratio_goal() {  # A B LIMIT
  awk -v a="$1" -v b="$2" -v limit="$3" 'BEGIN {
    if (!(a + 0 > 0 && b + 0 > 0)) { printf "<= %.1fx: not measured", limit; exit }
    printf "<= %.1fx: %s", limit, (a / b <= limit ? "met" : "missed") }'
}

echo "Machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(free -h | awk '/^Mem:/ {print $2}') memory; load $load_before -> $load_after"
printf '%-46s %12s %12s %9s  %s\n' "Figure" "Program" "Floor" "Ratio" "Goal"
row() { printf '%-46s %12s %12s %9s  %s\n' "$@"; }
row "report decode+map, motion on (ns CPU)" "$(get report_motion_on_cpu_ns)" \
  "$(get floor_raw_cpu_ns)" "$(ratio "$(get report_motion_on_cpu_ns)" "$(get floor_raw_cpu_ns)")" ""
row "report decode+map, motion on (ns wall)" "$(get report_motion_on_real_ns)" \
  "$(get floor_raw_real_ns)" "$(ratio "$(get report_motion_on_real_ns)" "$(get floor_raw_real_ns)")" \
  "< 1000 ns: $(get report_goal_1us)"
row "report decode+map, motion off (ns CPU)" "$(get report_motion_off_cpu_ns)" "" "" ""
row "button-poll tick (ns CPU)" "$(get held_tick_cpu_ns)" "" "" ""
row "reader hand-over, reports/s (median)" "$(get reader_link_reports_per_s)" \
  "$(get reader_floor_reports_per_s)" "$(get reader_link_over_floor_time)x" \
  ">= 50000/s: $(get reader_goal_50000)"
row "reader CPU per report (us)" "$(get reader_link_cpu_us_per_report)" \
  "$(get reader_floor_cpu_us_per_report)" "$(get reader_link_over_floor_cpu)x" ""
row "CPU at 100 reports/s implied (% of a core)" "$(get reader_link_cpu_percent_at_100_per_s)" \
  "$(get reader_floor_cpu_percent_at_100_per_s)" "" ""
row "CPU at 100 reports/s measured (% of a core)" "$(get paced_link_cpu_percent)" \
  "$(get paced_floor_cpu_percent)" \
  "$(ratio "$(get paced_link_cpu_percent)" "$(get paced_floor_cpu_percent)")" ""
row "idle CPU, /proc/PID/stat (ms per s)" "$(get idle_program_cpu_ms_per_s_stat)" \
  "$(get idle_floor_cpu_ms_per_s_stat)" \
  "$(ratio "$(get idle_program_cpu_ms_per_s_stat)" "$(get idle_floor_cpu_ms_per_s_stat)")" ""
row "idle CPU, process CPU clock (ms per s)" "$(get idle_program_cpu_ms_per_s_sched)" \
  "$(get idle_floor_cpu_ms_per_s_sched)" \
  "$(ratio "$(get idle_program_cpu_ms_per_s_sched)" "$(get idle_floor_cpu_ms_per_s_sched)")" ""
row "idle RSS (kB)" "$(kb idle_program_rss)" "$(kb idle_floor_rss)" \
  "$(ratio "$(kb idle_program_rss)" "$(kb idle_floor_rss)")" \
  "$(ratio_goal "$(kb idle_program_rss)" "$(kb idle_floor_rss)" 1.3)"
row "idle threads" "$(get idle_program_threads)" "$(get idle_floor_threads)" "" ""
row "start-up to window mapped (ms, median)" "$(get startup_program_ms)" \
  "$(get startup_floor_ms)" "$(ratio "$(get startup_program_ms)" "$(get startup_floor_ms)")" \
  "$(ratio_goal "$(get startup_program_ms)" "$(get startup_floor_ms)" 1.3)"
row "start-up CPU to window mapped (ms, median)" "$(get startup_cpu_program_ms)" \
  "$(get startup_cpu_floor_ms)" \
  "$(ratio "$(get startup_cpu_program_ms)" "$(get startup_cpu_floor_ms)")" \
  "$(ratio_goal "$(get startup_cpu_program_ms)" "$(get startup_cpu_floor_ms)" 1.5)"
row "  against the text floor (ms wall / ms CPU)" \
  "$(get startup_program_ms) / $(get startup_cpu_program_ms)" \
  "$(get startup_text_floor_ms) / $(get startup_cpu_text_floor_ms)" \
  "$(ratio "$(get startup_cpu_program_ms)" "$(get startup_cpu_text_floor_ms)")" ""
echo "Report floor: the same tilt and one-shot mapping on raw bytes. Reader floor: the same"
echo "reader and hand-over with an empty job. Idle and start-up floor: an empty Qt window."
echo "Reader ratios: time (or CPU) per report, link over floor, median of the paired rounds."
echo "Idle is measured with the settings window shown and the link not running (no remote)."
echo "Idle and start-up: program and floor under LANG=$(get program_lang), on a tmpfs runtime folder"
echo "with a session bus in it. Text floor: the empty window with one line of Japanese in the"
echo "system's font (its ratio is CPU, program over text floor)."
echo "Start-up CPU: the process's CPU clock when the window is mapped, ended threads too; a loaded"
echo "machine stretches the wall time far more."
echo "Start-up runs: program $(get startup_program_ms_all)ms; floor $(get startup_floor_ms_all)ms;" \
  "text floor $(get startup_text_floor_ms_all)ms; failed runs: $(get startup_failed_runs)"
echo "Full output: $out/"

echo
"$build/bench/bench_linked_idle" "${IDLE_SECONDS:-10}" 2>/dev/null | tee "$out/linked_idle.txt"
# The first percentage on a line of bench_linked_idle's output that names LABEL.
linked_percent() {
  grep -i -m1 "$1" "$out/linked_idle.txt" | grep -o '[0-9][0-9.]* *%' | head -n1 | tr -d ' %'
}
linked_off=$(linked_percent "motion sensor off")
linked_floor=$(linked_percent "floor")
linked_timer=$(linked_percent "empty 100 ms timer")
linked_goal=$(awk -v v="$linked_off" 'BEGIN {
  if (v == "") print "<= 0.1 %: not measured"; else printf "<= 0.1 %%: %s", (v + 0 <= 0.1 ? "met" : "missed") }')
echo
echo "Goals (the floor beside each):"
row "" "Program" "Floor" "Ratio" "Goal"
row "start-up to window mapped (ms, median)" "$(get startup_program_ms)" \
  "$(get startup_floor_ms)" "$(ratio "$(get startup_program_ms)" "$(get startup_floor_ms)")" \
  "$(ratio_goal "$(get startup_program_ms)" "$(get startup_floor_ms)" 1.3)"
row "start-up CPU to window mapped (ms, median)" "$(get startup_cpu_program_ms)" \
  "$(get startup_cpu_floor_ms)" \
  "$(ratio "$(get startup_cpu_program_ms)" "$(get startup_cpu_floor_ms)")" \
  "$(ratio_goal "$(get startup_cpu_program_ms)" "$(get startup_cpu_floor_ms)" 1.5)"
row "memory with the window shown (RSS kB)" "$(kb idle_program_rss)" "$(kb idle_floor_rss)" \
  "$(ratio "$(kb idle_program_rss)" "$(kb idle_floor_rss)")" \
  "$(ratio_goal "$(kb idle_program_rss)" "$(kb idle_floor_rss)" 1.3)"
row "linked idle CPU, motion off (% of a core)" "${linked_off:-?}" "${linked_floor:-?}" "" \
  "$linked_goal"
row "  floor with the periodic report's 100 ms timer" "" "${linked_timer:-?}" "" ""
if [ "${WITH_VM:-0}" = 1 ]; then
  cmake --build "$build" --target bench_vm_link virtual_remote evdev_keys hidraw_io >/dev/null
  # The figures take about two minutes of the machine on their own, more on a loaded host.
  VM_CASES_DIR=$root/bench/vm/cases VM_CASE_TIMEOUT=${VM_CASE_TIMEOUT:-400} \
    VM_TIMEOUT=${VM_TIMEOUT:-600} bash "$root/tests/vm/run-vm-tests.sh" "$build" \
    >"$out/vm_link.txt" 2>&1 || true
  sed -n '/report to key stroke/,/resident memory/p' "$out/vm_link.txt" | sed 's/^ *//'
fi
