#!/bin/bash
# packaging/70-wiitarvo-qz.rules gives the seat user the remote's hidraw and event
# nodes and /dev/uinput, and nothing else; the postinst's reload + trigger applies it
# to devices that are already there.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

tags() { udevadm info -q property -n "$1" | sed -n 's/^TAGS=//p'; }
has_uaccess() { [[ $(tags "$1") == *:uaccess:* ]]; }

# Before the case installs them, udev must find no rules of ours: this machine's root is the
# host's, where the run command, the package or "cmake --install" may have put them (the machine
# covers the package's copy with an empty file).
for dir in /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d; do
    [ ! -s "$dir/70-wiitarvo-qz.rules" ] || fail "udev reads $dir/70-wiitarvo-qz.rules before the case installs it"
done

modprobe hid-wiimote
remote_start --bus bluetooth
wait_until 20 '"$TOOLS/evdev_keys" --list | grep -x "/dev/input/event[0-9]* Nintendo Wii Remote" >/dev/null' ||
    fail "hid-wiimote created no input device"
udevadm settle
hidraw=$(find_hidraw 057e 0306)
[ "$(wc -w <<<"$hidraw")" = 1 ] || fail "expected one hidraw node, got: '$hidraw'"
has_uaccess "$hidraw" && fail "$hidraw has uaccess before the rules are installed: $(tags "$hidraw")"
ok "without the rules $hidraw has tags '$(tags "$hidraw")'"

mkdir -p /run/udev/rules.d
cp "$SRC_DIR/packaging/70-wiitarvo-qz.rules" /run/udev/rules.d/
udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw \
    --subsystem-match=input --subsystem-match=misc
udevadm settle

has_uaccess "$hidraw" || fail "$hidraw lacks uaccess: '$(tags "$hidraw")'"
ok "$hidraw tags '$(tags "$hidraw")'"
udevadm info -q all -n "$hidraw" >"$ARTIFACTS/hidraw-info.txt"

remote_events=$("$TOOLS/evdev_keys" --list | awk '$2 == "Nintendo" { print $1 }')
[ -n "$remote_events" ] || fail "no remote event nodes"
for n in $remote_events; do
    has_uaccess "$n" || fail "$n lacks uaccess: '$(tags "$n")'"
    ok "$n ($("$TOOLS/evdev_keys" --list | awk -v n="$n" '$1 == n { $1 = ""; print }')) tags '$(tags "$n")'"
done

[ -e /dev/uinput ] || fail "no /dev/uinput"
has_uaccess /dev/uinput || fail "/dev/uinput lacks uaccess: '$(tags /dev/uinput)'"
ok "/dev/uinput tags '$(tags /dev/uinput)'"

others=0
for n in /dev/input/event* /dev/hidraw*; do
    [ -e "$n" ] || continue
    grep -qxF "$n" <<<"$remote_events"$'\n'"$hidraw" && continue
    others=$((others + 1))
    has_uaccess "$n" && fail "$n is not the remote but has uaccess: '$(tags "$n")'"
    ok "$n (not the remote) tags '$(tags "$n")'"
done
[ "$others" -gt 0 ] || fail "no other device to compare with"
udevadm info -q all -n /dev/uinput >"$ARTIFACTS/uinput-info.txt"
remote_finish || fail "virtual remote exited with $?"
