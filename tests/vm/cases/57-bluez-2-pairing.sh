#!/bin/bash
# Pairing from the program on the real stack, as a user pairs: `--pair`, SYNC held, the remote
# found, paired through bluetoothd's Wii Remote plugin and its PIN (the host's address), bonded,
# connected, the kernel's HIDP makes the remote's HID device, hid-wiimote binds it, its hidraw
# node has the remote's address as HID_UNIQ, trusted last, and a held A types CONTROL+UP. The
# calls the program made and what the kernel said are kept as artifacts (bus.txt, dmesg.txt).
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'cp "$SCRATCH/bus.txt" "$ARTIFACTS/" 2>/dev/null; bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start
bus_watch
ok "bluetoothd has hci0 ($HOST_ADDRESS), the remote hci1 ($(bt_address))"
bluez_case 'BluezPairing.ThePluginsPinPairsTheKernelMakesTheRemotesDeviceAndTheLinkTypes'
calls=$(program_calls)
echo "the program's calls to bluetoothd:"
sed 's/^/    /' <<<"$calls"
order=$(grep -xE 'Pair|Connect|Set org.bluez.Device1 Trusted true' <<<"$calls" | paste -sd' ')
[ "$order" = "Pair Connect Set org.bluez.Device1 Trusted true" ] ||
    fail "Pair, Connect, then Trusted expected: $order"
ok "the program paired, connected, then trusted"
grep -q 'wii_pincb() Forcing fixed pin on detected wiimote' "$BLUEZ_LOG" ||
    fail "bluetoothd's Wii Remote plugin gave no PIN"
ok "$(grep -m1 -o 'wii_pincb().*' "$BLUEZ_LOG")"
dmesg | grep -E 'wiimote|Bluetooth: HIDP|input: Nintendo' | sed 's/^/    /'
