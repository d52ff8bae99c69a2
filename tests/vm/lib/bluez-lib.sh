# The real Bluetooth stack in the test machine (sourced by a case after case-lib.sh): the kernel's
# Bluetooth core, HIDP and an emulated pair of controllers (btvirt through /dev/vhci), Debian's
# bluetoothd on a system bus of the machine's own, and the remote on the second controller
# (bt_remote, which takes that controller from the kernel through an HCI user channel).
# bluez_start leaves BLUEZ_LOG (bluetoothd's debug log), HOST_ADDRESS (hci0's address, the
# adapter the program pairs through) and REMOTE_LOG; `bt CMD` feeds the remote.

BLUETOOTHD=/usr/libexec/bluetooth/bluetoothd
[ -x "$BLUETOOTHD" ] || BLUETOOTHD=/usr/lib/bluetooth/bluetoothd
command -v btvirt >/dev/null || fail "btvirt is not installed (bash scripts/install-deps.sh test)"
[ -x "$BLUETOOTHD" ] || fail "bluetoothd is not installed (bash scripts/install-deps.sh test)"
[ -x "$TOOLS/bt_remote" ] || fail "$TOOLS/bt_remote is missing (cmake --build BUILD_DIR --target bt_remote)"

# A system bus of the machine's own at the standard address, which bluetoothd, busctl and the
# program find by themselves. Everyone here is root; the policy lets everything through.
bluez_bus() {
    mkdir -p /run/dbus
    cat >"$SCRATCH/system-bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
    rm -f /run/dbus/system_bus_socket
    dbus-daemon --config-file="$SCRATCH/system-bus.conf" --nofork --nopidfile \
        >"$SCRATCH/dbus.log" 2>&1 &
    BUS_PID=$!
    wait_until 10 '[ -S /run/dbus/system_bus_socket ]' || fail "the system bus did not start"
}

# bt CMD...: one command line to the remote.
bt() {
    echo "$*" >&8 || fail "bt_remote is gone (command: $*)"
}

# bt_log_has TEXT: the remote's log has an event line containing TEXT.
bt_log_has() {
    grep -q -- "$1" "$REMOTE_LOG"
}

bluez_start() {
    local remote_args=("$@")
    modprobe -a bluetooth hci_vhci hidp || fail "cannot load bluetooth, hci_vhci, hidp"
    # The machine's own bluetoothd state (a tmpfs, see guest/init.sh) outlives a case, and every
    # case's controllers have the same addresses: no case meets the pairings of the one before.
    find /var/lib/bluetooth -mindepth 1 -delete
    bluez_bus
    btvirt -l2 >"$SCRATCH/btvirt.log" 2>&1 &
    BTVIRT_PID=$!
    wait_until 10 '[ -e /sys/class/bluetooth/hci0 ] && [ -e /sys/class/bluetooth/hci1 ]' ||
        fail "btvirt made no two controllers: $(cat "$SCRATCH/btvirt.log")"
    REMOTE_LOG=$SCRATCH/bt_remote.log
    rm -f "$SCRATCH/bt.in"
    mkfifo "$SCRATCH/bt.in"
    "$TOOLS/bt_remote" --index 1 --log "$REMOTE_LOG" "${remote_args[@]}" <"$SCRATCH/bt.in" &
    BT_REMOTE_PID=$!
    exec 8>"$SCRATCH/bt.in"
    wait_until 10 'grep -q "^event .* address " "$REMOTE_LOG" 2>/dev/null' ||
        fail "bt_remote did not take hci1"
    BLUEZ_LOG=$SCRATCH/bluetoothd.log
    "$BLUETOOTHD" -n -d >"$BLUEZ_LOG" 2>&1 &
    BLUETOOTHD_PID=$!
    wait_until 15 'busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Address >/dev/null 2>&1' ||
        fail "bluetoothd has no hci0: $(tail -20 "$BLUEZ_LOG")"
    HOST_ADDRESS=$(busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Address | cut -d'"' -f2)
}

# adapter_property NAME: the value of one of hci0's properties, as busctl prints it.
adapter_property() {
    busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 "$1"
}

bluez_finish() {
    exec 8>&- 2>/dev/null || true
    cp "$REMOTE_LOG" "$BLUEZ_LOG" "$ARTIFACTS/" 2>/dev/null || true
    dmesg >"$ARTIFACTS/dmesg.txt" 2>/dev/null || true
}

# bt_address: the remote's address (its controller's, as it read it after its reset).
bt_address() {
    grep -m1 '^event .* address ' "$REMOTE_LOG" | awk '{print $4}'
}

# device_property PATH NAME: one property of a device of bluetoothd, as busctl prints it.
device_property() {
    busctl --system get-property org.bluez "$1" org.bluez.Device1 "$2"
}

# bus_watch: every call on the system bus, to $SCRATCH/bus.txt (the policy lets root eavesdrop).
bus_watch() {
    dbus-monitor --system >"$SCRATCH/bus.txt" 2>&1 &
    BUS_WATCH_PID=$!
    sleep 0.3
}

# program_calls: the method calls the program made to bluetoothd, one a line ("Pair",
# "Set org.bluez.Device1 Trusted"), in their order. The program is the caller of RegisterAgent.
program_calls() {
    awk '
        /^method call/ && /destination=org.bluez/ {
            sender = $0; sub(/.*sender=/, "", sender); sub(/ .*/, "", sender)
            member = $0; sub(/.*member=/, "", member); sub(/ .*/, "", member)
            if (member == "RegisterAgent") program = sender
            pending = (sender == program) ? member : ""
            strings = 0
            if (pending != "" && pending != "Set") print pending
            next
        }
        pending == "Set" && /^   string / {
            s = $0; sub(/^   string "/, "", s); sub(/"$/, "", s)
            strings++; text = (strings == 1) ? s : text " " s
            if (strings == 2) { getline; v = $0; sub(/^ *variant *boolean /, "", v); print "Set " text " " v; pending = "" }
        }
    ' "$SCRATCH/bus.txt"
}

# The exit status of a case whose emulated controllers died under it: the machine runs such a
# case once more (guest/init.sh). btvirt 5.66 can call freed memory when an inquiry's length runs
# out: inquiry_timeout() removes the inquiry's 100 ms timer, whose expiry may already wait in the
# same epoll batch, and the main loop then calls the removed timer's freed callback. Every
# discovery ends its inquiries that way; a loaded machine makes both timers ready at once.
EMULATOR_DIED=75

# bluez_case TEST_FILTER: runs the program's real-stack test with the remote handed over.
bluez_case() {
    cp "$SCRATCH/bus.txt" "$ARTIFACTS/" 2>/dev/null || true
    local rc=0
    (BT_REMOTE_FIFO=$SCRATCH/bt.in BT_REMOTE_LOG=$REMOTE_LOG BT_REMOTE_ADDRESS=$(bt_address) \
        run_kernel_tests kernel_bluez_tests "$1") || rc=$?
    [ "$rc" = 0 ] && return 0
    if ! kill -0 "$BTVIRT_PID" 2>/dev/null; then
        local status=0
        wait "$BTVIRT_PID" || status=$?
        echo "FAIL: btvirt, the emulated controllers, ended during the case (exit status $status)" >&2
        grep -h 'traps: btvirt' <(dmesg) >&2 || true
        exit "$EMULATOR_DIED"
    fi
    exit "$rc"
}

