#!/usr/bin/env bash
# Gives the logged-in user access to the Wii Remote and /dev/uinput, as the Debian package does:
# when no copy of packaging/70-wiitarvo-qz.rules is installed, installs it into /etc/udev/rules.d
# (with sudo when not run as root), reloads udev and applies the rules to the remote's nodes and
# /dev/uinput that are already there. Says what it does; does nothing when the rules are in place.
# scripts/run.sh calls it before it starts the program. It never fails the caller: without the
# rules the program still starts and tells the user what it cannot open.
set -uo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
name=70-wiitarvo-qz.rules
rules=$src_dir/packaging/$name
etc_copy=/etc/udev/rules.d/$name

# Where udev reads rules from; the package installs into /usr/lib/udev/rules.d, "cmake --install"
# into /usr/local/lib/udev/rules.d.
for dir in /usr/lib/udev/rules.d /lib/udev/rules.d /usr/local/lib/udev/rules.d /run/udev/rules.d; do
    if [ -f "$dir/$name" ]; then
        exit 0
    fi
done
if [ -f "$etc_copy" ] && cmp -s "$etc_copy" "$rules"; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "udev rules: $name is not installed and sudo is missing, so the Wii Remote and" >&2
        echo "/dev/uinput may not be yours to open. As root, run:" >&2
        echo "    install -m 0644 $rules $etc_copy && udevadm control --reload" >&2
        exit 0
    fi
    as_root=(sudo)
fi

if [ -f "$etc_copy" ]; then
    echo "udev rules: $etc_copy differs from $rules; replacing it${as_root:+ (sudo asks for your password)}."
else
    echo "udev rules: installing $etc_copy, which gives the logged-in user the Wii Remote and"
    echo "/dev/uinput${as_root:+ (sudo asks for your password)}."
fi
if ! "${as_root[@]}" install -D -m 0644 "$rules" "$etc_copy"; then
    echo "udev rules: could not install $etc_copy; the program may not open the remote or /dev/uinput." >&2
    exit 0
fi

if ! command -v udevadm >/dev/null; then
    echo "udev rules: udevadm is missing (package udev); the rules apply once udev runs."
    exit 0
fi
echo "udev rules: reloading udev and applying the rules to /dev/uinput and a connected Wii Remote."
if ! reload_error=$("${as_root[@]}" udevadm control --reload 2>&1); then
    echo "udev rules: udev is not running here (udevadm: $reload_error); the rules apply once it runs."
    exit 0
fi
"${as_root[@]}" udevadm trigger --action=change --subsystem-match=misc --sysname-match=uinput || true
# The remote's HID device (BUS:057E:0306.N or 0330) with its hidraw and input nodes below it.
for dev in /sys/bus/hid/devices/*:057E:0306.* /sys/bus/hid/devices/*:057E:0330.*; do
    [ -e "$dev" ] || continue
    "${as_root[@]}" udevadm trigger --action=change --parent-match="$dev" || true
done
[ -e /dev/uinput ] || echo "udev rules: /dev/uinput does not exist; load its module with: sudo modprobe uinput"
echo "udev rules: done. If the program still cannot open the remote or /dev/uinput, log out and in"
echo "again: a new login applies the rules to your session."
