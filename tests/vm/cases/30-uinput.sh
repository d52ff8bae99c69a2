#!/bin/bash
# uinput works in the machine: a keyboard made through libevdev is visible to udev as
# a key device, evdev_keys reads its keys back in order, and --check-all-up notices a
# key left down (the check later cases use to catch stuck keys).
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

name="vm-bed uinput probe"
"$TOOLS/evdev_keys" --name "$name" --count 4 --seconds 10 --ready "$SCRATCH/ready" \
    >"$SCRATCH/keys.txt" &
reader=$!
"$TOOLS/evdev_keys" --emit KEY_A,KEY_LEFTSHIFT --name "$name" --after "$SCRATCH/ready" \
    >"$SCRATCH/emit.txt"
wait "$reader" || fail "reader saw: $(cat "$SCRATCH/keys.txt")"
keys=$(cut -d' ' -f3- "$SCRATCH/keys.txt")
[ "$keys" = $'KEY_A 1\nKEY_A 0\nKEY_LEFTSHIFT 1\nKEY_LEFTSHIFT 0' ] || fail "reader saw: $keys"
sort -n -k2,2 -s "$SCRATCH/keys.txt" | cmp -s - "$SCRATCH/keys.txt" ||
    fail "timestamps go backwards: $(cat "$SCRATCH/keys.txt")"
ok "keys written to a uinput device are read back in order"

# The device is held until the checks are done (the case stops it), however slow
# udev is on a loaded machine.
"$TOOLS/evdev_keys" --emit KEY_A,KEY_B+ --name "$name" --delay 0 --hold 60000 \
    >"$SCRATCH/emit.txt" &
emitter=$!
wait_until 5 'grep -q "^uinput /dev/input/event" "$SCRATCH/emit.txt"' || fail "no uinput device"
devnode=$(cut -d' ' -f2 "$SCRATCH/emit.txt")
udevadm settle
expect_line "$(udevadm info -q property -n "$devnode")" "ID_INPUT_KEY=1"
ok "udev tags the uinput device as a key device"

# A was pressed and released, B pressed only: exactly B must be reported.
down=""
check_down() {
    local rc=0
    down=$("$TOOLS/evdev_keys" --check-all-up --name "$name") || rc=$?
    [ "$rc" = 1 ]
}
wait_until 5 check_down || fail "check-all-up never saw a key down: $down"
[ "$down" = "down KEY_B" ] || fail "check-all-up reported: $down"
kill "$emitter"
wait "$emitter" || true
ok "check-all-up reports exactly the key left down"
