#!/bin/bash
# A remote that opens its own HID channels during the pairing, as soon as it has its link key and
# before it is trusted, with A held: bluetoothd refuses them (it knows no HID service of the
# device yet; its log line is quoted), nothing types until the pairing has checked the remote and
# trusted it, and the pairing still ends with the remote ready.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'cp "$SCRATCH/bus.txt" "$ARTIFACTS/" 2>/dev/null; bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start
bus_watch
bluez_case 'BluezPairing.ChannelsOpenedBeforeTrustWithAHeldTypeNothingBeforeTrust'
echo "the program's calls to bluetoothd:"
program_calls | sed 's/^/    /'
grep -E '^event .*(open|unplug|closed|paired)' "$REMOTE_LOG" | sed 's/^/    /'
bt_log_has "channel 0011 open (ours)" || fail "the remote's own control channel never opened"
grep -q 'Refusing input device connect' "$BLUEZ_LOG" ||
    fail "bluetoothd did not refuse the channels opened at the link key"
ok "$(grep -m1 -o 'connect_event_cb() Refusing.*' "$BLUEZ_LOG")"
