#!/bin/bash
# The real Bluetooth stack of the machine, under the real-stack pairing cases: Debian's bluetoothd
# on the machine's own system bus powers the first emulated controller, and the remote on the
# second (bt_remote) is found by an inquiry while its SYNC is held, with the name and class a real
# remote gives, and no longer once SYNC is over, as a real remote hides again after some seconds.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start --sync-seconds 6
remote_address=$(bt_address)
ok "bluetoothd has hci0 ($HOST_ADDRESS); the remote holds hci1 ($remote_address)"
# hci1 is the remote's alone: the kernel's management and bluetoothd no longer see it.
busctl --system get-property org.bluez /org/bluez/hci1 org.bluez.Adapter1 Address >/dev/null 2>&1 &&
    fail "bluetoothd has the remote's controller too"
busctl --system set-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Powered b true
wait_until 10 '[ "$(adapter_property Powered)" = "b true" ]' ||
    fail "hci0 did not power on: $(adapter_property Powered)"
ok "hci0 powered ($(adapter_property Powered))"

dev=/org/bluez/hci0/dev_${remote_address//:/_}
bt sync
found=$(/usr/bin/python3 "$SRC_DIR/tests/vm/tools/bluez_discover.py" 15 "$remote_address")
[ "$found" = "found ${found#found }" ] || fail "the remote was not found while its SYNC was held"
read -r _ seen named name_and_class <<<"$found"
[ "$name_and_class" = "Nintendo RVL-CNT-01 0x002504" ] || fail "the remote's name and class: $found"
[ "$(device_property "$dev" Paired)" = "b false" ] || fail "paired before any pairing"
ok "found while SYNC was held: $name_and_class (known ${seen}s, named ${named}s into the discovery)"

wait_until 10 'bt_log_has "sync over"' || fail "SYNC never ended"
busctl --system call org.bluez /org/bluez/hci0 org.bluez.Adapter1 RemoveDevice o "$dev"
# An inquiry result makes the device known at once (its name comes only after the inquiry):
# known within a second while SYNC is held, never in four seconds once it is over.
found=$(/usr/bin/python3 "$SRC_DIR/tests/vm/tools/bluez_discover.py" 4 "$remote_address")
[ "$found" = "not found" ] || fail "found once its SYNC was over: $found"
ok "not found once SYNC was over"
