#!/bin/bash
# Removing the pairing from the dialog ends the link, and the remote can no longer connect back.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'cp "$SCRATCH/bus.txt" "$ARTIFACTS/" 2>/dev/null; bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start
bus_watch
bluez_case 'BluezPairing.RemovingThePairingFromTheDialogEndsTheLinkAndTheRemoteCannotComeBack'
calls=$(program_calls)
echo "the program's calls to bluetoothd:"
sed 's/^/    /' <<<"$calls"
grep -qx RemoveDevice <<<"$calls" || fail "the program never called RemoveDevice"
grep -E '^event .*(page|connected|disconnected|connection failed|refused)' "$REMOTE_LOG" | sed 's/^/    /'
