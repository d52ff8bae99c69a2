# Helpers for the cases in tests/vm/cases (sourced, not run). A case runs inside the
# test machine as root with BUILD_DIR, SRC_DIR, TOOLS, SCRATCH (private, writable)
# and ARTIFACTS (writable, kept on the host after the run) set.
set -euo pipefail
: "${TOOLS:?}" "${SCRATCH:?}" "${ARTIFACTS:?}"

# A dead virtual remote must fail the case with a message, not kill it silently.
trap '' PIPE
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
# Keep the remote's log even when the case stops early; stop what the case started.
trap '[ -n "${REMOTE_LOG:-}" ] && cp "$REMOTE_LOG" "$ARTIFACTS/" 2>/dev/null
      jobs -p | xargs -r kill 2>/dev/null || true' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

CASE_START_MS=$(date +%s%3N)
ok() {
    local ms=$(($(date +%s%3N) - CASE_START_MS))
    echo "ok - $* [$((ms / 1000)).$(printf %03d $((ms % 1000)))s]"
}

# wait_until SECONDS COMMAND...: polls COMMAND (a shell string) until it succeeds.
wait_until() {
    local seconds=$1
    shift
    local deadline=$(($(date +%s%3N) + seconds * 1000))
    until eval "$*"; do
        [ "$(date +%s%3N)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# expect_line TEXT LINE: TEXT must contain LINE as a whole line.
expect_line() {
    grep -qxF -- "$2" <<<"$1" || fail "expected the line '$2' in:
$1"
}

# remote_start [virtual_remote args...]: starts the virtual remote, commands go to it
# with `remote LINE`, its log is $REMOTE_LOG. remote_finish closes its stdin and
# returns its exit status (non-zero when a wait-output timed out).
remote_start() {
    REMOTE_LOG=$SCRATCH/remote.log
    local fifo=$SCRATCH/remote.in
    rm -f "$fifo"
    mkfifo "$fifo"
    # stderr stays in the case output and is also kept in $SCRATCH/remote.err.
    "$TOOLS/virtual_remote" --log "$REMOTE_LOG" "$@" <"$fifo" 2> >(tee "$SCRATCH/remote.err" >&2) &
    REMOTE_PID=$!
    exec 7>"$fifo"
}

remote() {
    echo "$*" >&7 || fail "virtual remote is gone (command: $*)"
}

remote_finish() {
    exec 7>&-
    local rc=0
    wait "$REMOTE_PID" || rc=$?
    cp "$REMOTE_LOG" "$ARTIFACTS/" 2>/dev/null || true
    return "$rc"
}

# find_hidraw VID PID: prints the hidraw nodes whose HID device has that vendor and
# product (4 hex digits, any bus), as udev sees them.
find_hidraw() {
    local vid=${1^^} pid=${2^^} h
    for h in /sys/class/hidraw/hidraw*; do
        [ -e "$h" ] || continue
        if udevadm info -q property -p "$(realpath "$h/device")" 2>/dev/null |
            grep -qx "HID_ID=[0-9A-F]*:0000$vid:0000$pid"; then
            echo "/dev/${h##*/}"
        fi
    done
}

# report_hex LINE: the hex bytes of an "in|out <ms> <hex>" log line.
report_hex() {
    cut -d' ' -f3- <<<"$1"
}

# run_kernel_tests BINARY FILTER: runs one of the program's real-kernel gtest binaries (built in
# BUILD_DIR/tests/kernel) with a private home, keeping its output as an artifact.
run_kernel_tests() {
    local binary=$1 filter=$2
    export HOME=$SCRATCH XDG_CONFIG_HOME=$SCRATCH/config XDG_RUNTIME_DIR=$SCRATCH/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    local rc=0
    "$BUILD_DIR/tests/kernel/$binary" --gtest_color=no --gtest_filter="$filter" 2>&1 |
        tee "$ARTIFACTS/$binary.txt" || rc=$?
    [ "$rc" = 0 ] || fail "$binary ($filter) failed"
    ok "$binary ($filter) passed"
}
