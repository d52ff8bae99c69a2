#!/bin/bash
# The bed itself: a uhid Wii Remote on the USB bus (where hid-generic binds it) gives
# a hidraw node that udev knows with the remote's identity and descriptor, reports
# travel both ways byte for byte, and unplugging/replugging is seen by udev.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

stdbuf -oL udevadm monitor --udev --subsystem-match=hidraw >"$SCRATCH/monitor.txt" 2>&1 &
monitor=$!
# udevadm prints this header once it is subscribed; the remote must not appear before.
wait_until 10 'grep -q "^UDEV - " "$SCRATCH/monitor.txt"' || fail "udevadm monitor did not start"

remote_start --bus usb
wait_until 10 '[ -n "$(find_hidraw 057e 0306)" ]' || fail "no hidraw node for 057E:0306"
node=$(find_hidraw 057e 0306)
[ "$(wc -w <<<"$node")" = 1 ] || fail "expected one hidraw node, got: $node"
sys=$(realpath "/sys/class/hidraw/${node#/dev/}/device")
props=$(udevadm info -q property -p "$sys")
expect_line "$props" "HID_ID=0003:0000057E:00000306"
expect_line "$props" "HID_NAME=Nintendo RVL-CNT-01"
[ "$(basename "$(readlink "$sys/driver")")" = hid-generic ] ||
    fail "expected hid-generic to bind the USB remote, driver: $(readlink "$sys/driver" || echo none)"
ok "$node belongs to 057E:0306 bound by hid-generic"

descriptor=$(od -An -v -tx1 "$sys/report_descriptor" | xargs)
[ "$(wc -w <<<"$descriptor")" = 217 ] || fail "descriptor is $(wc -w <<<"$descriptor") bytes"
[ "$descriptor" = "$("$TOOLS/virtual_remote" --print-descriptor)" ] ||
    fail "kernel descriptor differs: $descriptor"
ok "the kernel holds the 217-byte descriptor"

# Input: the smallest report, one with accelerometer data, and the largest (22 bytes
# with the ID). Each must have the length the descriptor declares: the kernel drops
# shorter reports before hidraw sees them.
"$TOOLS/hidraw_io" read "$node" --count 3 --timeout 5000 --ready "$SCRATCH/ready" \
    >"$SCRATCH/hidraw.txt" &
reader=$!
wait_until 5 '[ -e "$SCRATCH/ready" ]' || fail "hidraw reader did not open $node"
sent=("30 00 08"
      "31 10 00 80 81 82"
      "37 ff ff 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13")
for r in "${sent[@]}"; do remote "send $r"; done
wait "$reader" || fail "hidraw reader: $(cat "$SCRATCH/hidraw.txt")"
mapfile -t got <"$SCRATCH/hidraw.txt"
for i in "${!sent[@]}"; do
    [ "$(report_hex "${got[$i]}")" = "${sent[$i]}" ] ||
        fail "report $i: sent '${sent[$i]}', hidraw read '${got[$i]:-nothing}'"
done
ok "input reports arrive on hidraw byte for byte, report ID first"

# A report shorter than declared never reaches hidraw; the remote warns about it so a
# case author does not chase a missing report elsewhere.
"$TOOLS/hidraw_io" read "$node" --count 1 --timeout 5000 --ready "$SCRATCH/ready2" \
    >"$SCRATCH/hidraw2.txt" &
reader=$!
wait_until 5 '[ -e "$SCRATCH/ready2" ]' || fail "hidraw reader did not open $node"
remote "send 31 00 00"
remote "send 30 00 10"
wait "$reader" || fail "hidraw reader: $(cat "$SCRATCH/hidraw2.txt")"
[ "$(report_hex "$(cat "$SCRATCH/hidraw2.txt")")" = "30 00 10" ] ||
    fail "after a short report hidraw read: $(cat "$SCRATCH/hidraw2.txt")"
wait_until 5 'grep -q "report 31 is 3 bytes, the descriptor declares 6" "$SCRATCH/remote.err"' ||
    fail "no warning about the short report: $(cat "$SCRATCH/remote.err")"
ok "a too-short report is dropped by the kernel and flagged by the remote"

# Output: what a hidraw client writes reaches the remote unchanged.
"$TOOLS/hidraw_io" write "$node" 11 f0
"$TOOLS/hidraw_io" write "$node" 12 04 31
"$TOOLS/hidraw_io" write "$node" 17 04 a4 00 fa 00 06
wait_until 5 'grep -q "^out [0-9]* 17 04 a4 00 fa 00 06$" "$REMOTE_LOG"' ||
    fail "output report missing from the remote's log: $(cat "$REMOTE_LOG")"
outs=$(grep '^out ' "$REMOTE_LOG" | cut -d' ' -f3-)
[ "$outs" = $'11 f0\n12 04 31\n17 04 a4 00 fa 00 06' ] || fail "outputs in the log: $outs"
remote "wait-output 12 04 3000" # must find the report that arrived before the wait
ok "output reports written to hidraw reach the remote in order"

# Unplug and replug.
remote destroy
wait_until 5 '[ ! -e "$node" ]' || fail "$node still exists after destroy"
# sysfs and the udev database can trail the device node by a moment.
wait_until 5 '[ -z "$(find_hidraw 057e 0306)" ]' || fail "a 057E:0306 hidraw node survived destroy"
remote create
wait_until 10 '[ -n "$(find_hidraw 057e 0306)" ]' || fail "no hidraw node after create"
ok "destroy removes the hidraw node and create brings one back"

remote_finish || fail "virtual remote exited with $?"
udevadm settle
sleep 0.3
kill "$monitor"
events=$(grep -oE '^UDEV +\[[^]]*\] +(add|remove) +[^ ]*hidraw[0-9]+' "$SCRATCH/monitor.txt" |
    awk '{print $(NF-1)}' | xargs)
# create, destroy, create, and the close at exit
[ "$events" = "add remove add remove" ] || fail "udev monitor saw: $events ($(cat "$SCRATCH/monitor.txt"))"
ok "a udev monitor sees every hidraw add and remove"
