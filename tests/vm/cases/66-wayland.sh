#!/bin/bash
# The program as a native Wayland client (Qt's Wayland platform) on a real compositor: weston on
# the machine's display (qemu's standard VGA, the kernel's bochs DRM driver), reading the keyboards
# through libinput. A Wayland client with the focus (wev) records the keys
# the program types through uinput, as the compositor delivers them; no X server runs, so nothing
# can go through XTest. With a StatusNotifierItem tray on the session bus the program lives in the
# tray and an activation brings it back; without one its window asks to be minimised.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

export XDG_RUNTIME_DIR=$SCRATCH/run HOME=$SCRATCH XDG_CONFIG_HOME=$SCRATCH/config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/WiiTarvo_QZ" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8  # the program's texts in English
program=$BUILD_DIR/WiiTarvo_QZ
[ -x "$program" ] || fail "no program at $program"
command -v weston >/dev/null && command -v wev >/dev/null ||
    fail "weston or wev is missing (bash scripts/install-deps.sh)"

# The display: bochs makes /dev/dri/card0 for qemu's standard VGA.
modprobe bochs || fail "modprobe bochs"
wait_until 10 '[ -e /dev/dri/card0 ]' || fail "no /dev/dri/card0 after loading bochs"
udevadm settle --timeout=10 || true
ok "display device $(cat /sys/class/drm/card0/device/uevent 2>/dev/null | grep -m1 DRIVER)"

# weston's desktop shell on the DRM back-end, with pixman: there is no GPU. Debian's weston 10
# knows no seatd (its launchers are logind, weston-launch and its own, direct one); as root the
# direct launcher takes a free virtual terminal, here tty2 (the console is on the serial line).
weston --backend=drm-backend.so --tty=2 --use-pixman --socket=wayland-1 --idle-time=0 \
    --log="$SCRATCH/weston.log" >"$SCRATCH/weston.out" 2>&1 &
weston_pid=$!
export WAYLAND_DISPLAY=wayland-1
wait_until 60 '[ -S "$XDG_RUNTIME_DIR/wayland-1" ]' ||
    fail "weston did not come up: $(tail -n 30 "$SCRATCH/weston.log" "$SCRATCH/weston.out" 2>&1)"
ok "weston runs on the DRM back-end"

# The focused client that records keys: wev prints each wl_keyboard event of its window.
# wev writes through stdio: line-buffered, the log follows the events.
stdbuf -oL wev >"$SCRATCH/wev.log" 2>&1 &
wait_until 30 'grep -q "wl_keyboard\] enter" "$SCRATCH/wev.log"' ||
    fail "wev never got the keyboard focus: $(tail -n 20 "$SCRATCH/wev.log")"
ok "wev has the keyboard focus"

# wev's key events since line $1, as "+Name"/"-Name" (a key line, then its "sym:" line).
wev_keys() {
    tail -n +"$1" "$SCRATCH/wev.log" | awk '
        /wl_keyboard\] key:/ { state = ($0 ~ /state: 1/) ? "+" : "-"; want = 1; next }
        want && /sym:/ { print state $2; want = 0 }' | paste -sd' '
}
wev_lines() { wc -l <"$SCRATCH/wev.log"; }

# stop PID NAME: SIGTERM, and SIGKILL with a word in the log if it has not ended 30 s later.
gone() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
stop() {
    kill "$1" 2>/dev/null || true
    if ! wait_until 30 "gone $1"; then
        echo "$2 did not end within 30 s of SIGTERM" >&2
        kill -KILL "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}

# A session bus with a StatusNotifierItem watcher and host, as Plasma's panel and Ubuntu's tray
# extension provide.
dbus-daemon --session --nofork --address="unix:path=$SCRATCH/bus" >"$SCRATCH/dbus.log" 2>&1 &
export DBUS_SESSION_BUS_ADDRESS=unix:path=$SCRATCH/bus
wait_until 10 '[ -S "$SCRATCH/bus" ]' || fail "no session bus"
mkfifo "$SCRATCH/tray.in"
"$TOOLS/sni_tray" --ready "$SCRATCH/tray.ready" <"$SCRATCH/tray.in" >"$SCRATCH/tray.log" 2>&1 &
tray_pid=$!
exec 8>"$SCRATCH/tray.in"
wait_until 20 '[ -e "$SCRATCH/tray.ready" ]' || fail "sni_tray: $(cat "$SCRATCH/tray.log")"

printf '[SET1]\nC1_00=1\nC1_01=0\n' >"$XDG_CONFIG_HOME/WiiTarvo_QZ/WiiTarvo_QZ.ini"
remote_start
wait_until 10 '[ -n "$(find_hidraw 057E 0306)" ]' || fail "no hidraw node for the remote"

# --- in the tray: the keys as the focused Wayland client receives them ------------------------
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" --tray >"$SCRATCH/program-tray.log" 2>&1 &
program_pid=$!
wait_until 30 'grep -q "^item " "$SCRATCH/tray.log"' ||
    fail "no tray item registered: $(tail -n 20 "$SCRATCH/program-tray.log")"
grep -q 'xdg_toplevel' "$SCRATCH/program-tray.log" && fail "a window was shown for --tray"
ok "the program went to the tray without a window"
wait_until 20 'grep -q "^out " "$REMOTE_LOG"' || fail "the link did not start"
# The program's uinput keyboard has to reach weston's libinput before it types.
wait_until 20 'grep -q "WiiTarvo_QZ virtual keyboard" "$SCRATCH/weston.log"' ||
    fail "weston never took the program's keyboard: $(grep -i "input device" "$SCRATCH/weston.log")"

# Held A: CONTROL and UP go down and come up, nothing stays down.
start=$(($(wev_lines) + 1))
remote "buttons 00 08"
remote "sleep 300"
remote "buttons 00 00"
wait_until 10 '[[ "$(wev_keys $start)" == *"-Control_L"* ]]' || fail "held A: '$(wev_keys $start)'"
held_a=$(wev_keys "$start")
[ "$held_a" = "+Control_L +Up -Up -Control_L" ] || fail "held A arrived as '$held_a'"
ok "held A reached wev as: $held_a"

# A tilt to the left (the accelerometer's X 38 above rest) holds SHIFT and LEFT until the remote
# is level again; the tilt lets SHIFT go first.
start=$(($(wev_lines) + 1))
remote "accel a8 82 9c"
remote "sleep 300"
remote "accel 82 82 9c"
wait_until 10 '[[ "$(wev_keys $start)" == *"-Shift_L"* ]]' || fail "tilt: '$(wev_keys $start)'"
tilt=$(wev_keys "$start")
[ "$tilt" = "+Shift_L +Left -Shift_L -Left" ] || fail "the tilt arrived as '$tilt'"
ok "a tilt to the left reached wev as: $tilt"

# One taps F11 once.
start=$(($(wev_lines) + 1))
remote "buttons 00 02"
remote "sleep 200"
remote "buttons 00 00"
wait_until 10 '[[ "$(wev_keys $start)" == *"-F11"* ]]' || fail "One: '$(wev_keys $start)'"
sleep 1.5  # One is followed by a pause of the program's; a second tap would come after it
one=$(wev_keys "$start")
[ "$one" = "+F11 -F11" ] || fail "One arrived as '$one'"
ok "One reached wev as: $one"
"$TOOLS/evdev_keys" --check-all-up || fail "keys left down on the program's keyboard"

# A click on the icon (the host's Activate) brings the window back and stops the link. The window
# is made and painted for the first time then, which takes long under software emulation.
echo activate >&8
wait_until 60 'grep -q "^activated " "$SCRATCH/tray.log"' || fail "activate: $(cat "$SCRATCH/tray.log")"
wait_until 60 'grep -q "xdg_toplevel@[0-9]*\.set_title" "$SCRATCH/program-tray.log"' ||
    fail "no window came back after the activation"
wait_until 30 'grep -q "^gone " "$SCRATCH/tray.log"' || fail "the icon stayed in the tray"
sleep 0.5
writes=$(grep -c '^out ' "$REMOTE_LOG")
remote "buttons 00 08"
remote "sleep 500"
remote "buttons 00 00"
sleep 0.5
[ "$(grep -c '^out ' "$REMOTE_LOG")" = "$writes" ] || fail "the link still writes after the restore"
ok "an activation of the icon brought the window back and stopped the link"
stop "$program_pid" "the program"

# --- no notification area: the window asks to be minimised ------------------------------------
exec 8>&-
stop "$tray_pid" sni_tray
ok "the program and the tray ended"
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" >"$SCRATCH/program-notray.log" 2>&1 &
program_pid=$!
wait_until 90 'grep -q "xdg_toplevel@[0-9]*\.set_title" "$SCRATCH/program-notray.log"' ||
    fail "the settings window did not open: $(tail -n 20 "$SCRATCH/program-notray.log")"
# The start button has the focus once the window has the keyboard.
wait_until 60 'grep -q "wl_keyboard@[0-9]*\.enter" "$SCRATCH/program-notray.log"' ||
    fail "the settings window never got the keyboard"
sleep 0.5
"$TOOLS/evdev_keys" --emit KEY_SPACE --name "VM bed keys" --delay 1500 --hold 500 ||
    fail "could not press space"
wait_until 60 'grep -q "xdg_toplevel@[0-9]*\.set_minimized" "$SCRATCH/program-notray.log"' ||
    fail "the window did not ask to be minimised: $(grep -c xdg_toplevel "$SCRATCH/program-notray.log") xdg_toplevel lines"
grep -q 'set_title(".* - connected")' "$SCRATCH/program-notray.log" ||
    fail "the title does not say the remote is linked"
toplevels=$(grep -c 'xdg_surface@[0-9]*\.get_toplevel' "$SCRATCH/program-notray.log")
[ "$toplevels" = 1 ] || fail "$toplevels toplevel windows were made (an error box?)"
ok "without a tray the start linked and asked to minimise the window, titled as linked"
stop "$program_pid" "the program"

remote_finish || true
kill "$weston_pid" 2>/dev/null || true
cp "$SCRATCH"/weston.log "$SCRATCH"/wev.log "$SCRATCH"/tray.log "$ARTIFACTS/" 2>/dev/null || true
