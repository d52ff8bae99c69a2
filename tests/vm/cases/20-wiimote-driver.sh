#!/bin/bash
# On the Bluetooth bus the kernel's hid-wiimote takes the remote: it handshakes with
# it, creates its own input devices and turns button reports into key events, while
# the hidraw node stays available. A program reading hidraw therefore has to grab
# the driver's input devices, or every button press reaches the desktop twice.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

modprobe hid-wiimote
remote_start --bus bluetooth
wait_until 20 '"$TOOLS/evdev_keys" --list | grep -x "/dev/input/event[0-9]* Nintendo Wii Remote" >/dev/null' ||
    fail "hid-wiimote created no input device; devices: $("$TOOLS/evdev_keys" --list)"
"$TOOLS/evdev_keys" --list | tee "$ARTIFACTS/input-devices.txt"

node=$(find_hidraw 057e 0306)
[ "$(wc -w <<<"$node")" = 1 ] || fail "expected one hidraw node, got: '$node'"
sys=$(realpath "/sys/class/hidraw/${node#/dev/}/device")
expect_line "$(udevadm info -q property -p "$sys")" "HID_ID=0005:0000057E:00000306"
[ "$(basename "$(readlink "$sys/driver")")" = wiimote ] ||
    fail "expected the wiimote driver, got: $(readlink "$sys/driver" || echo none)"
ok "hid-wiimote binds the Bluetooth remote and $node remains"

# The driver's detection: a status request, then extension probing by memory
# reads; our remote answers both, so the driver must have seen a plain remote.
grep -q '^out [0-9]* 15 ' "$REMOTE_LOG" || fail "driver sent no status request"
grep -q '^reply [0-9]* 20 ' "$REMOTE_LOG" || fail "no status reply was sent"
dmesg | grep -q 'detected device: Nintendo Wii Remote' ||
    fail "driver did not detect the remote: $(dmesg | grep -i wiimote)"
ok "driver handshake: status request answered, device detected"

"$TOOLS/evdev_keys" --name "Nintendo Wii Remote" --count 2 --seconds 10 \
    --ready "$SCRATCH/ready" >"$SCRATCH/keys.txt" &
reader=$!
wait_until 5 '[ -e "$SCRATCH/ready" ]' || fail "could not open the driver's input device"
remote "send 30 00 08" # A down
remote "send 30 00 00" # all up
wait "$reader" || fail "driver emitted: $(cat "$SCRATCH/keys.txt")"
keys=$(cut -d' ' -f3- "$SCRATCH/keys.txt")
# The driver reports A as BTN_A, which libevdev names by its alias BTN_SOUTH.
[ "$keys" = $'BTN_SOUTH 1\nBTN_SOUTH 0' ] || fail "driver emitted: $keys"
ok "a button report becomes BTN_A press and release on the driver's device"

remote_finish || fail "virtual remote exited with $?"
dmesg | grep -iE 'wiimote|0005:057E' >"$ARTIFACTS/dmesg-wiimote.txt" || true
