#!/bin/bash
# A link that lives on: udev replaying the remote's node and a keyboard plugged in and out leave a
# running link alone; the remote switched off and on while the program sits in the tray links
# again by itself; a Wii Remote Plus links; a device that takes the remote's hidraw number gets no
# report. First the bed's devices are shown to be what the test takes them for; the program's
# assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

[ -x "$TOOLS/uhid_keyboard" ] || fail "$TOOLS/uhid_keyboard is missing (build the uhid_keyboard target)"

# A Wii Remote Plus, then another device made in its place from the same uhid file.
remote_start --bus usb --product 0330
wait_until 10 '[ -n "$(find_hidraw 057e 0330)" ]' || fail "no hidraw node for 057E:0330"
plus=$(find_hidraw 057e 0330)
remote destroy
remote "create 1234 5678"
wait_until 10 '[ -n "$(find_hidraw 1234 5678)" ]' || fail "no hidraw node for 1234:5678"
other=$(find_hidraw 1234 5678)
[ "$other" = "$plus" ] || fail "the other device got $other, not the Plus's $plus"
[ -z "$(find_hidraw 057e 0330)" ] || fail "the Plus is still there"
remote_finish || fail "virtual remote exited with $?"
grep -q '^event [0-9]* create 057e:0330$' "$REMOTE_LOG" || fail "no create line for the Plus"
grep -q '^event [0-9]* create 1234:5678$' "$REMOTE_LOG" || fail "no create line for 1234:5678"
ok "virtual_remote --product 0330 makes a Wii Remote Plus; 'create 1234 5678' puts another device at its $plus"

# A boot keyboard: a hidraw node of its own and an input device that hid-generic makes of it.
mkfifo "$SCRATCH/keyboard.in"
"$TOOLS/uhid_keyboard" --log "$SCRATCH/keyboard.log" <"$SCRATCH/keyboard.in" &
keyboard=$!
exec 8>"$SCRATCH/keyboard.in"
wait_until 10 '[ -n "$(find_hidraw 1209 0001)" ]' || fail "no hidraw node for the keyboard"
wait_until 10 '"$TOOLS/evdev_keys" --list | grep -q " VM bed keyboard$"' ||
    fail "no input device for the keyboard: $("$TOOLS/evdev_keys" --list)"
node=$(find_hidraw 1209 0001)
# No numbered reports: report number 0 first, then the LED byte; hidraw hands both to uhid.
"$TOOLS/hidraw_io" write "$node" 00 01
wait_until 5 'grep -q "^out [0-9]* 00 01$" "$SCRATCH/keyboard.log"' ||
    fail "the keyboard did not log the report written to $node: $(cat "$SCRATCH/keyboard.log")"
echo destroy >&8
wait_until 5 '[ ! -e "$node" ]' || fail "destroy left the keyboard's $node"
exec 8>&-
wait "$keyboard" || fail "uhid_keyboard exited with $?"
cp "$SCRATCH/keyboard.log" "$ARTIFACTS/"
ok "uhid_keyboard: $node, an input device, output reports in its log, and destroy"

run_kernel_tests kernel_relink_tests '*'
