#!/bin/bash
# PID 1 of the test machine once it runs on the host's root (see initramfs-init.sh).
# Brings up udev, runs each case in its own session with a deadline, records the
# results on the writable share and powers the machine off. If this script dies the
# kernel panics, and qemu (-no-reboot, panic=-1) exits instead of hanging.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 TERM=dumb
RESULTS=/run/vmtest
# shellcheck source=/dev/null
source "$RESULTS/env"

console() { echo "$*" >/dev/console; }
stamp() {
    local up _
    read -r up _ </proc/uptime
    console "vm: $* at ${up}s"
}
power_off() {
    sync
    echo o >/proc/sysrq-trigger
    sleep 30
}

# devtmpfs lacks the links udev-less systems rely on; bash needs /dev/fd for >(...).
ln -sfn /proc/self/fd /dev/fd
ln -sfn /proc/self/fd/0 /dev/stdin
ln -sfn /proc/self/fd/1 /dev/stdout
ln -sfn /proc/self/fd/2 /dev/stderr
stamp "init started"
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
hostname vm-bed

# The root is this machine's, so whatever has been installed here would be read by the machine
# too: the run command puts our udev rules into /etc/udev/rules.d, the package into
# /usr/lib/udev/rules.d, "cmake --install" into /usr/local/lib/udev/rules.d, and a remote already
# tagged "uaccess" before a case installs the rules proves nothing. /etc/default/keyboard decides
# which key positions the program types, and BlueZ keeps its settings and pairings in
# /etc/bluetooth and /var/lib/bluetooth. Each of them is replaced before udevd starts: the
# distribution's rules and only those a case installs, a US keyboard, BlueZ's shipped settings
# and no pairings. What does not exist here has nothing to hide (and the read-only root has no
# room for a mount point). Mounts, not copies: every process and 9p file costs under emulation.
OUR_RULES=70-wiitarvo-qz.rules
OWN=/run/vm-own  # the machine's own files, on its own /run
mkdir -p "$OWN"
: >"$OWN/empty"
# own_dir DIR MODE [FILE...]: DIR becomes a tmpfs of the machine's own holding copies of FILEs.
own_dir() {
    local dir=$1 mode=$2 stage=$OWN/dir${1//\//_}
    shift 2
    [ -d "$dir" ] || return 0
    mkdir -p "$stage"
    [ $# -eq 0 ] || cp -p "$@" "$stage/" || console "vm: cannot copy $*"  # before the tmpfs hides them
    if ! mount -t tmpfs -o mode="$mode" tmpfs "$dir"; then
        console "vm: cannot make $dir the machine's own"
    elif [ $# -gt 0 ]; then
        cp -p "$stage"/* "$dir/"
    fi
}
# The conffiles of bluez under /etc/bluetooth that nobody edited here (the checksum dpkg recorded
# as shipped); an edited one is left out, so bluetoothd takes its built-in defaults instead.
shipped_bluez_conffiles() {
    local path sum rest
    dpkg-query -W -f='${Conffiles}\n' bluez 2>/dev/null | while read -r path sum rest; do
        # "obsolete" or "remove-on-upgrade" after the checksum: not a file the package ships
        [[ -z $rest && ${path%/*} == /etc/bluetooth && -f $path ]] || continue
        if [ "$(md5sum <"$path")" = "$sum  -" ]; then
            echo "$path"
        else
            console "vm: $path is edited on this machine; the machine goes without it"
        fi
    done
}
own_dir /etc/udev/rules.d 0755
own_dir /usr/local/lib/udev/rules.d 0755
# The distribution's rules stay. A copy of ours beside them (the package's) is covered with an
# empty file, which udev reads as no rules; a case's copy in /run/udev/rules.d overrides it, as a
# file of the same name there always does. /lib is /usr/lib on a merged /usr: covered once.
for dir in /usr/lib/udev/rules.d /lib/udev/rules.d; do
    if [ -s "$dir/$OUR_RULES" ]; then
        mount --bind "$OWN/empty" "$dir/$OUR_RULES" || console "vm: cannot cover $dir/$OUR_RULES"
    fi
done
mapfile -t shipped < <(shipped_bluez_conffiles)
own_dir /etc/bluetooth 0755 "${shipped[@]}"
own_dir /var/lib/bluetooth 0700
# Without the file the program takes the US layout by itself.
if [ -e /etc/default/keyboard ]; then
    printf '%s\n' 'XKBMODEL="pc105"' 'XKBLAYOUT="us"' 'XKBVARIANT=""' 'XKBOPTIONS=""' \
        'BACKSPACE="guess"' >"$OWN/keyboard"
    mount --bind "$OWN/keyboard" /etc/default/keyboard || console "vm: cannot cover /etc/default/keyboard"
fi
stamp "host state replaced"

# hid-generic and hid-wiimote are left to udev's modalias loading, as on a desktop.
modprobe -a evdev uinput uhid hid-generic ||
    console "vm: modprobe failed"
stamp "modules loaded"
/lib/systemd/systemd-udevd --daemon || console "vm: systemd-udevd failed to start"
# Only the subsystems the program and the cases look at: replaying every PCI, ACPI
# and CPU device would cost many seconds of emulated time and load drivers nobody uses.
udevadm trigger --type=devices --action=add --subsystem-match=input \
    --subsystem-match=misc --subsystem-match=hid --subsystem-match=hidraw
udevadm settle --timeout=60 || console "vm: udevadm settle timed out"
read -r uptime _ </proc/uptime
console "VMBOOTED $uptime"
echo "$uptime" >"$RESULTS/booted"

if [ "${VM_SHELL:-0}" = 1 ]; then
    console "vm: interactive shell; cases are in $SRC_DIR/tests/vm/cases, 'exit' powers off"
    export BUILD_DIR SRC_DIR TOOLS SCRATCH=/tmp/vmcase/shell ARTIFACTS=$RESULTS/artifacts/shell
    mkdir -p "$SCRATCH" "$ARTIFACTS"
    (cd "$SCRATCH" && setsid -c bash -i </dev/ttyS0 >/dev/ttyS0 2>&1)
    power_off
fi

# run_case CASE NAME: runs one case in a session of its own; sets rc and ms.
run_case() {
    local case=$1 name=$2 scratch=/tmp/vmcase/$2 artifacts=$RESULTS/artifacts/$2 start pid
    rm -rf "$scratch"
    mkdir -p "$scratch" "$artifacts"
    start=$(date +%s%3N)
    # setsid makes the case a session leader (no fork: a background job of this
    # shell is not a group leader), so its pid is also its session id and whatever
    # it leaves running can be found and stopped before the next case starts.
    (cd "$scratch" && BUILD_DIR=$BUILD_DIR SRC_DIR=$SRC_DIR TOOLS=$TOOLS \
        SCRATCH=$scratch ARTIFACTS=$artifacts \
        exec setsid timeout -k 5 "$VM_CASE_TIMEOUT" bash "$case") \
        >"$RESULTS/$name.log" 2>&1 </dev/null &
    pid=$!
    wait "$pid"
    rc=$?
    pkill -KILL -s "$pid" 2>/dev/null
    ms=$(($(date +%s%3N) - start))
}

# A case whose test tools died under it (exit status 75, see lib/bluez-lib.sh) runs once more;
# the first try's log is kept beside the second's.
EMULATOR_DIED=75
for case in $VM_CASES; do
    name=$(basename "$case" .sh)
    console "VMCASE $name START"
    run_case "$case" "$name"
    if [ "$rc" = "$EMULATOR_DIED" ]; then
        mv "$RESULTS/$name.log" "$RESULTS/$name.first-try.log"
        console "VMCASE $name RETRY: its emulator died (see $name.first-try.log)"
        sleep 0.2
        udevadm settle --timeout=10
        run_case "$case" "$name"
    fi
    if [ "$rc" = 0 ]; then verdict=PASS; else verdict=FAIL; fi
    [ "$rc" = 124 ] && echo "(case timed out after ${VM_CASE_TIMEOUT}s)" >>"$RESULTS/$name.log"
    echo "$name $verdict $rc $ms" >>"$RESULTS/results"
    console "VMCASE $name $verdict rc=$rc ${ms}ms"
    sleep 0.2
    udevadm settle --timeout=10
done

dmesg >"$RESULTS/dmesg.txt"
console "VMDONE"
power_off
