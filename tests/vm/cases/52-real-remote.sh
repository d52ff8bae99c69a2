#!/bin/bash
# The program against a remote that behaves as one does in the hand: a stream of about 100
# reports a second in mode 0x31 with the accelerometer's low bits in both button bytes, an answer
# to every mode switch, and reports that wait in the kernel while the link is stopped. First the
# virtual remote itself is shown to behave so, read through hidraw; the program's assertions live
# in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

remote_start --bus usb
wait_until 10 '[ -n "$(find_hidraw 057e 0306)" ]' || fail "no hidraw node for 057E:0306"
node=$(find_hidraw 057e 0306)

# read_reports FILE COUNT: reads COUNT reports from the remote's node into FILE in the background
# and returns once the node is open.
read_reports() {
    rm -f "$SCRATCH/ready"
    "$TOOLS/hidraw_io" read "$node" --count "$2" --timeout 10000 --ready "$SCRATCH/ready" >"$1" &
    reader=$!
    wait_until 5 '[ -e "$SCRATCH/ready" ]' || fail "hidraw reader did not open $node"
}

# The mode report is answered at once, then the stream follows; the low bits change every report.
remote "lowbits vary"
remote "buttons 00 08"
read_reports "$SCRATCH/stream.txt" 50
"$TOOLS/hidraw_io" write "$node" 12 00 31
wait "$reader" || fail "the stream stopped: $(cat "$SCRATCH/stream.txt")"
cp "$SCRATCH/stream.txt" "$ARTIFACTS/"
while read -r _ _ id b1 b2 x y z rest; do
    [ "$id" = 31 ] && [ -n "$z" ] && [ -z "$rest" ] || fail "not a 6-byte 0x31 report: $id $b1 $b2 $x $y $z $rest"
    [ $((0x$b2 & 0x9f)) = $((0x08)) ] || fail "A is not held in: $id $b1 $b2 $x $y $z"
done <"$SCRATCH/stream.txt"
kinds=$(awk '{ print $4, $5 }' "$SCRATCH/stream.txt" | sort -u | wc -l)
[ "$kinds" -ge 8 ] || fail "the low bits hardly change: $kinds kinds of button bytes"
first=$(head -1 "$SCRATCH/stream.txt" | cut -d' ' -f2)
last=$(tail -1 "$SCRATCH/stream.txt" | cut -d' ' -f2)
ok "mode 0x31: 6-byte reports with A held and $kinds kinds of low bits; 50 reports in $((last - first)) ms"

# Back in mode 0x30 the remote answers once and then reports changes only. The stream is stopped
# before the reader opens, so that the answer to the second switch is the first report it reads.
"$TOOLS/hidraw_io" write "$node" 12 00 30
wait_until 5 'grep -q "^reply [0-9]* 30 00 08$" "$REMOTE_LOG"' || fail "no answer to 12 00 30"
read_reports "$SCRATCH/buttons.txt" 3
"$TOOLS/hidraw_io" write "$node" 12 00 30
remote "sleep 300"
remote "buttons 00 00"
remote "buttons 00 00" # no change, no report
remote "buttons 00 02"
wait "$reader" || fail "reports in mode 0x30: $(cat "$SCRATCH/buttons.txt")"
got=$(cut -d' ' -f3- "$SCRATCH/buttons.txt")
[ "$got" = $'30 00 08\n30 00 00\n30 00 02' ] || fail "reports in mode 0x30: $got"
ok "mode 0x30: one answer to the switch, then one report per change"
remote_finish || fail "virtual remote exited with $?"

run_kernel_tests kernel_link_tests 'RealRemote.*'
