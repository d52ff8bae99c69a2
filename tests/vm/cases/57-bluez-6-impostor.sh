#!/bin/bash
# The impostor: named as a remote, with a keyboard's class (0x002540) and a keyboard's Device ID
# (046D:C31C); the program's pairing never pairs or trusts it on the real stack.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'cp "$SCRATCH/bus.txt" "$ARTIFACTS/" 2>/dev/null; bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start --class 002540 --vendor 046d --product c31c
bus_watch
bluez_case 'BluezPairing.ADeviceNamedAsARemoteWithAKeyboardsClassIsNeverPairedOrTrusted'
calls=$(program_calls)
echo "the program's calls to bluetoothd:"
sed 's/^/    /' <<<"$calls"
grep -qx 'Pair' <<<"$calls" && fail "the program called Pair on the impostor"
ok "no Pair, no Trusted for the impostor"
