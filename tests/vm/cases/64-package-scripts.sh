#!/bin/bash
# The package's postinst and postrm, run with udev as dpkg runs them (/bin/sh): they replay
# /dev/uinput and the connected remote's hidraw and input nodes and nothing else (a keyboard
# beside the remote gets no event), the rules' "uaccess" tag and the seat user's ACL come with
# postinst, and what postrm takes back once the rules file is gone is written down here as seen.
# Neither script sends an event when udevd cannot be reached (a container). The remote's input
# nodes carry "uaccess" from systemd's own rules as well (hid-wiimote's devices are joysticks to
# udev), so the tag's coming and going shows on the hidraw node and /dev/uinput.
#
# The uinput module is unloaded first, as on a machine where nothing has loaded it yet: postinst
# must load it, and the rules must reach the node it makes, with no reboot.
#
# logind does not run in this machine; a seat file in /run/systemd/seats naming an active user
# stands in for it, so that udev's own "uaccess" builtin (73-seat-late.rules) sets and resets
# ACLs on the nodes exactly as it does on a desktop.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

[ -x "$TOOLS/uhid_keyboard" ] || fail "$TOOLS/uhid_keyboard is missing (build the uhid_keyboard target)"
[ -e /sys/devices/virtual/misc/uinput ] || fail "no uinput device"

RULES_NAME=70-wiitarvo-qz.rules
RULES=/run/udev/rules.d/$RULES_NAME
SEAT_USER=4242
UINPUT_DEVPATH=/devices/virtual/misc/uinput

# Leave the machine as found for the cases after this one: the rules file (an earlier case may
# have put one there), the seat file and the ACL that this case's seat user got on /dev/uinput.
mkdir -p /run/udev/rules.d
saved_rules=
if [ -f "$RULES" ]; then
    saved_rules=$SCRATCH/$RULES_NAME.saved
    cp "$RULES" "$saved_rules"
fi
uinput_mode=$(stat -c %a /dev/uinput)
STATIC_UINPUT=/run/udev/static_node-tags/uaccess/uinput
static_uinput_was_there=no
[ -L "$STATIC_UINPUT" ] && static_uinput_was_there=yes
restore_machine() {
    modprobe uinput || true
    udevadm settle || true
    if [ -n "$saved_rules" ]; then cp "$saved_rules" "$RULES"; else rm -f "$RULES"; fi
    [ "$static_uinput_was_there" = yes ] || rm -f "$STATIC_UINPUT"
    rm -rf /run/systemd/seats
    remove_acl /dev/uinput
    chmod "$uinput_mode" /dev/uinput
    udevadm control --reload-rules || true
}
lib_exit_trap=$(trap -p EXIT)
lib_exit_trap=${lib_exit_trap#"trap -- "}
eval "lib_exit_trap=${lib_exit_trap%" EXIT"}"
trap 'restore_machine; eval "$lib_exit_trap"' EXIT

# --- what udev says about a node ------------------------------------------------------------
devpath() { udevadm info -q path -n "$1"; }

# acl_users NODE: the named-user entries of NODE's access ACL ("user:4242:rw-,..."), or "none".
# The machine has no getfacl; perl reads the xattr (x86_64 getxattr is syscall 191).
acl_users() {
    perl -e '
        my ($path, $name, $buf) = ($ARGV[0], "system.posix_acl_access", "\0" x 1024);
        my $n = syscall(191, $path, $name, $buf, length $buf);
        if ($n < 0) { $!{ENODATA} or die "getxattr $ARGV[0]: $!\n"; print "none\n"; exit 0 }
        my @fields = unpack("x4 (v v V)*", substr($buf, 0, $n));  # version, then tag/perm/id
        my @users;
        while (my ($tag, $perm, $id) = splice(@fields, 0, 3)) {
            next unless $tag == 0x02;  # ACL_USER
            push @users, sprintf("user:%d:%s%s%s", $id, $perm & 4 ? "r" : "-",
                                 $perm & 2 ? "w" : "-", $perm & 1 ? "x" : "-");
        }
        print @users ? join(",", @users) : "none", "\n";' "$1"
}
remove_acl() {  # removexattr is syscall 197
    perl -e 'my ($path, $name) = ($ARGV[0], "system.posix_acl_access");
             syscall(197, $path, $name) == 0 or $!{ENODATA} or die "removexattr $path: $!\n"' "$1"
}
# in_tag_index NODE: udev's index of uaccess devices (/run/udev/tags/uaccess/c<major>:<minor>)
# lists NODE; logind walks that index when a session starts or the seat switches, and skips the
# nodes whose CURRENT_TAGS lack the tag.
in_tag_index() {
    local major minor
    read -r major minor < <(stat -c '%t %T' "$1")
    [ -e "/run/udev/tags/uaccess/c$((16#$major)):$((16#$minor))" ]
}
# look_at NODE: what udev and the file system say about NODE, read once (every process costs
# under emulation) into node_tags, node_current_tags, node_acl and seen (a line for the log).
look_at() {
    local line index=no
    node_tags='' node_current_tags=''
    while IFS= read -r line; do
        case $line in
            TAGS=*) node_tags=${line#TAGS=} ;;
            CURRENT_TAGS=*) node_current_tags=${line#CURRENT_TAGS=} ;;
        esac
    done < <(udevadm info -q property -n "$1")
    node_acl=$(acl_users "$1")
    in_tag_index "$1" && index=yes
    seen="$1: TAGS=$node_tags CURRENT_TAGS=$node_current_tags in /run/udev/tags/uaccess: $index, ACL=$node_acl"
}
tagged() { [[ $1 == *:uaccess:* ]]; }  # tagged ":tag:tag:": uaccess is one of them

# --- the events a command causes -------------------------------------------------------------
# A change of /sys/module/uhid before and after the command marks where its events are in
# udevadm monitor's output: nothing else in this machine touches that module.
MARK=/sys/module/uhid
marks() { grep -c ' /module/uhid (module)$' "$1" || true; }
# events_of OUT COMMAND...: runs COMMAND (and waits for udev to finish what it queued); OUT gets
# "ACTION DEVPATH SUBSYSTEM" for every event udev sent out meanwhile. Fails when COMMAND does.
events_of() {
    local out=$1 raw=$1.monitor mon rc=0
    shift
    stdbuf -oL udevadm monitor --udev >"$raw" 2>&1 &
    mon=$!
    wait_until 10 'grep -q "^UDEV - " "$raw"' || fail "udevadm monitor did not start: $(cat "$raw")"
    udevadm trigger --action=change "$MARK"
    wait_until 10 '[ "$(marks "$raw")" -ge 1 ]' || fail "the first mark never reached udevadm monitor"
    "$@" || rc=$?
    udevadm settle --timeout=30
    udevadm trigger --action=change "$MARK"
    wait_until 10 '[ "$(marks "$raw")" -ge 2 ]' || fail "the second mark never reached udevadm monitor"
    kill "$mon"
    wait "$mon" 2>/dev/null || true
    sed -nE 's/^UDEV +\[[^]]*\] +([a-z]+) +(\/[^ ]+) \((.*)\)$/\1 \2 \3/p' "$raw" |
        awk '$2 == "/module/uhid" { marks++; next } marks == 1' >"$out"
    cp "$raw" "$ARTIFACTS/"
    [ "$rc" = 0 ] || fail "$* exited with $rc"
}
# expect_only_ours EVENTS REMOTE_DEVPATH REQUIRED_DEVPATH...: every REQUIRED devpath got an
# event, and every event is for /dev/uinput or a hidraw/input device below the remote.
expect_only_ours() {
    local events=$1 remote=$2 path
    shift 2
    for path in "$@"; do
        awk -v p="$path" '$2 == p { found = 1 } END { exit !found }' "$events" ||
            fail "no event for $path; the events were:
$(cat "$events")"
    done
    local strangers
    strangers=$(awk -v u="$UINPUT_DEVPATH" -v r="$remote/" '
        $2 == u || $2 == "/module/uinput" { next }
        r != "/" && index($2, r) == 1 && ($3 == "hidraw" || $3 == "input") { next }
        { print }' "$events")
    [ -z "$strangers" ] || fail "events for devices that are neither /dev/uinput nor the remote's nodes:
$strangers"
}
run_script() {  # SCRIPT ARG: as dpkg does, with /bin/sh (dash on Debian)
    /bin/sh "$SRC_DIR/packaging/debian/$1" "$2"
}

# --- the devices -----------------------------------------------------------------------------
modprobe hid-wiimote
rm -f "$RULES"
udevadm control --reload-rules
udevadm trigger --action=change --settle "/sys$UINPUT_DEVPATH"
rmmod uinput || fail "cannot unload uinput: $(lsmod | grep -w uinput)"
udevadm settle
[ ! -e /dev/uinput ] || fail "/dev/uinput is still there with the module unloaded"
ok "uinput unloaded: no /dev/uinput"
mkdir -p /run/systemd/seats
printf 'ACTIVE=c1\nACTIVE_UID=%s\n' "$SEAT_USER" >/run/systemd/seats/seat0

remote_start --bus bluetooth
mkfifo "$SCRATCH/keyboard.in"
"$TOOLS/uhid_keyboard" --log "$SCRATCH/keyboard.log" <"$SCRATCH/keyboard.in" &
exec 8>"$SCRATCH/keyboard.in"
wait_until 20 '"$TOOLS/evdev_keys" --list | grep -x "/dev/input/event[0-9]* Nintendo Wii Remote" >/dev/null' ||
    fail "hid-wiimote made no input device for the remote"
wait_until 10 '"$TOOLS/evdev_keys" --list | grep -q " VM bed keyboard$"' ||
    fail "no input device for the keyboard: $("$TOOLS/evdev_keys" --list)"
udevadm settle
remote_hidraw=$(find_hidraw 057e 0306)
keyboard_hidraw=$(find_hidraw 1209 0001)
[ "$(wc -w <<<"$remote_hidraw")" = 1 ] || fail "expected one remote hidraw node, got '$remote_hidraw'"
[ "$(wc -w <<<"$keyboard_hidraw")" = 1 ] || fail "expected one keyboard hidraw node, got '$keyboard_hidraw'"
remote_hid=$(realpath "/sys/class/hidraw/${remote_hidraw#/dev/}/device")
keyboard_hid=$(realpath "/sys/class/hidraw/${keyboard_hidraw#/dev/}/device")
event_nodes() { local e; for e in "$1"/input/input*/event*; do echo "/dev/input/${e##*/}"; done; }
mapfile -t remote_events < <(event_nodes "$remote_hid")
mapfile -t keyboard_events < <(event_nodes "$keyboard_hid")
[ -e "${remote_events[0]}" ] || fail "no event node below $remote_hid"
[ -e "${keyboard_events[0]}" ] || fail "no event node below $keyboard_hid"
ours=("$remote_hidraw" "${remote_events[@]}" /dev/uinput)
ours_devpaths=("$UINPUT_DEVPATH")  # no node to ask udev about until postinst loads the module
for n in "$remote_hidraw" "${remote_events[@]}"; do ours_devpaths+=("$(devpath "$n")"); done
ok "remote ${remote_hid##*/} ($remote_hidraw ${remote_events[*]}), keyboard ${keyboard_hid##*/} ($keyboard_hidraw ${keyboard_events[*]})"

for n in "$remote_hidraw" "${remote_events[@]}" "$keyboard_hidraw"; do
    look_at "$n"
    if [ "$n" = "$remote_hidraw" ]; then
        ! tagged "$node_current_tags" || fail "uaccess before postinst: $seen"
    fi
    [ "$n" != "$remote_hidraw" ] || [ "$node_acl" = none ] || fail "an ACL before postinst: $seen"
    ok "before postinst $seen"
done

# --- postinst: the rules arrive, only our devices are replayed --------------------------------
cp "$SRC_DIR/packaging/$RULES_NAME" "$RULES"
events_of "$SCRATCH/postinst.events" run_script postinst configure
expect_only_ours "$SCRATCH/postinst.events" "${remote_hid#/sys}" "${ours_devpaths[@]}"
[ -c /dev/uinput ] || fail "postinst did not load uinput: no /dev/uinput"
grep -q "^add $UINPUT_DEVPATH " "$SCRATCH/postinst.events" ||
    fail "no add event for /dev/uinput during postinst:
$(cat "$SCRATCH/postinst.events")"
ok "postinst configure: $(wc -l <"$SCRATCH/postinst.events") events, all for /dev/uinput and the remote's nodes:
$(sed 's/^/    /' "$SCRATCH/postinst.events")"
for n in "$keyboard_hidraw" "${keyboard_events[@]}"; do
    grep -q " $(devpath "$n") " "$SCRATCH/postinst.events" && fail "postinst replayed the keyboard's $n"
done
ok "the keyboard's $keyboard_hidraw and ${keyboard_events[*]} got no event"

for n in "${ours[@]}"; do
    look_at "$n"
    tagged "$node_current_tags" || fail "no uaccess after postinst: $seen"
    [ "$node_acl" = "user:$SEAT_USER:rw-" ] || fail "after postinst the seat user lacks rw: $seen"
    ok "after postinst $seen"
done
look_at "$keyboard_hidraw"
! tagged "$node_tags" || fail "the keyboard got uaccess: $seen"
[ "$node_acl" = none ] || fail "the keyboard got an ACL: $seen"
ok "after postinst $seen"

# --- postrm: the rules file is gone before it runs ----------------------------------------------
rm "$RULES"
events_of "$SCRATCH/postrm.events" run_script postrm remove
expect_only_ours "$SCRATCH/postrm.events" "${remote_hid#/sys}" "${ours_devpaths[@]}"
ok "postrm remove: $(wc -l <"$SCRATCH/postrm.events") events, all for /dev/uinput and the remote's nodes"
# What a change event without the rules takes back: the current tag, so the next event of the
# node no longer runs the uaccess builtin. What it leaves: the tag in TAGS (udev keeps every tag
# a device ever had until it goes) and the ACL the seat user already has, because the builtin
# that would reset it only runs for nodes that carry the tag now.
for n in "$remote_hidraw" /dev/uinput; do
    look_at "$n"
    ! tagged "$node_current_tags" || fail "postrm left uaccess in CURRENT_TAGS: $seen"
    tagged "$node_tags" || fail "TAGS lost uaccess (the comment in postrm says it stays): $seen"
    [ "$node_acl" = "user:$SEAT_USER:rw-" ] ||
        fail "the seat user's ACL changed (the comment in postrm says it stays): $seen"
    ok "after postrm $seen"
done
for n in "${remote_events[@]}"; do
    look_at "$n"
    ok "after postrm $seen"
done

# --- no remote ----------------------------------------------------------------------------------
remote destroy
wait_until 10 '[ -z "$(find_hidraw 057e 0306)" ]' || fail "the remote stayed"
cp "$SRC_DIR/packaging/$RULES_NAME" "$RULES"
events_of "$SCRATCH/alone.events" run_script postinst configure
[ "$(awk '{ print $2 }' "$SCRATCH/alone.events" | sort -u)" = "$UINPUT_DEVPATH" ] ||
    fail "with no remote postinst should replay /dev/uinput alone:
$(cat "$SCRATCH/alone.events")"
ok "with no remote postinst replays /dev/uinput alone"

# --- a machine that booted with the rules -------------------------------------------------------
# udevd applies static_node= only as it starts (a reload does not), listing /dev/uinput for logind,
# which gives the static nodes of that list to every session without asking for a current tag.
if [ "$static_uinput_was_there" = no ]; then
    [ ! -L "$STATIC_UINPUT" ] || fail "postinst's reload listed $STATIC_UINPUT"
    ok "after postinst's reload $STATIC_UINPUT is not there"
fi
udevadm control --exit
# Not on the case's fifos (the remote and the keyboard would never see their input end) nor its log.
/lib/systemd/systemd-udevd --daemon </dev/null >/dev/console 2>&1 7>&- 8>&-
udevadm settle
[ -L "$STATIC_UINPUT" ] || fail "udevd started with the rules did not list $STATIC_UINPUT"
ok "udevd started with the rules: $STATIC_UINPUT -> $(readlink "$STATIC_UINPUT")"
rm "$RULES"
run_script postrm remove
udevadm settle
[ -L "$STATIC_UINPUT" ] || fail "$STATIC_UINPUT went with postrm (the comment in postrm says it stays)"
ok "after postrm $STATIC_UINPUT is still there, until udevd starts again without the rules"

# --- a Wii Remote Plus ---------------------------------------------------------------------------
remote "create 057e 0330"
wait_until 20 '[ -n "$(find_hidraw 057e 0330)" ]' || fail "no hidraw node for the Wii Remote Plus"
wait_until 20 '[ -e "$(realpath "/sys/class/hidraw/$(find_hidraw 057e 0330 | cut -d/ -f3)/device")/input" ]' ||
    fail "hid-wiimote made no input device for the Wii Remote Plus"
udevadm settle
plus_hidraw=$(find_hidraw 057e 0330)
plus_hid=$(realpath "/sys/class/hidraw/${plus_hidraw#/dev/}/device")
mapfile -t plus_events < <(event_nodes "$plus_hid")
plus_devpaths=()
for n in "$plus_hidraw" "${plus_events[@]}" /dev/uinput; do plus_devpaths+=("$(devpath "$n")"); done
cp "$SRC_DIR/packaging/$RULES_NAME" "$RULES"
events_of "$SCRATCH/plus.events" run_script postinst configure
expect_only_ours "$SCRATCH/plus.events" "${plus_hid#/sys}" "${plus_devpaths[@]}"
look_at "$plus_hidraw"
tagged "$node_current_tags" || fail "no uaccess after postinst: $seen"
ok "Wii Remote Plus ${plus_hid##*/}: postinst replays its $plus_hidraw and ${plus_events[*]} with" \
    "/dev/uinput ($(wc -l <"$SCRATCH/plus.events") events); $seen"

# --- no udevd -----------------------------------------------------------------------------------
# A private mount namespace with an empty /run/udev: udevadm finds no control socket, as in a
# container without udevd, while /sys is the real one that a stray trigger would reach.
no_udevd() {
    unshare --mount sh -c 'mount -t tmpfs none /run/udev && exec /bin/sh "$@"' sh \
        "$SRC_DIR/packaging/debian/$1" "$2"
}
for script_arg in "postinst configure" "postrm remove"; do
    # shellcheck disable=SC2086
    events_of "$SCRATCH/no-udevd.events" no_udevd $script_arg
    [ ! -s "$SCRATCH/no-udevd.events" ] || fail "$script_arg without udevd sent events:
$(cat "$SCRATCH/no-udevd.events")"
    ok "$script_arg without a reachable udevd exits 0 and sends no event"
done

exec 8>&-
remote_finish || fail "virtual remote exited with $?"
