#!/bin/bash
# A remote that was never paired here pages the machine by itself: refused under bluetoothd's
# ClassicBondedOnly=true (the package's input.conf leaves it at true); no HID device, no hidraw
# node, and the program, running as usual, links nothing. What bluetoothd logged is quoted.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

grep -Eq '^ *ClassicBondedOnly *= *false' /etc/bluetooth/input.conf 2>/dev/null &&
    fail "this machine's input.conf turns ClassicBondedOnly off"
bluez_start
busctl --system set-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Powered b true
bt host "$HOST_ADDRESS"
# With nothing paired, bluetoothd leaves the adapter without page scan: the page goes unanswered.
bt connect
wait_until 15 'bt_log_has "connection failed"' || fail "the page of a host without page scan was answered"
ok "a host with nothing paired does not answer the page: $(grep -m1 -o 'connection failed.*' "$REMOTE_LOG")"
# A machine with other devices paired is connectable (page scan on): the refusal must come from
# bluetoothd's ClassicBondedOnly then.
btmgmt --index 0 connectable on >"$SCRATCH/btmgmt.txt" 2>&1 || fail "btmgmt: $(cat "$SCRATCH/btmgmt.txt")"
ok "hci0 made connectable (btmgmt connectable on)"
bluez_case 'BluezPairing.ARemoteNeverPairedThatConnectsByItselfIsRefused'
echo "the remote's side:"
grep -E '^event ' "$REMOTE_LOG" | sed 's/^/    /'
echo "bluetoothd:"
grep -iE "refus|unbonded|auth|pin_code|reject|connect_event" "$BLUEZ_LOG" | sed "s/^/    /" || true
