#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR with cpack and checks what ends up in it:
# the program, the menu entry (which must pass desktop-file-validate, and whose
# StartupWMClass must be the class of the packaged program's window on a private X
# server), the icon, the udev rules, the copyright file and changelog, the maintainer
# scripts, the package name, its dependencies and recommendations; then lintian, which
# must report no error (its warnings are shown).
#
#   packaging/check-package.sh BUILD_DIR
#
# BUILD_DIR must be configured and built (the program must exist). Exit 0 when every
# check passed, 1 when one failed, 77 when a tool is missing (cpack, dpkg-deb,
# dpkg-shlibdeps, dpkg-parsechangelog, desktop-file-validate, lintian, Xvfb, xprop,
# xwininfo: bash scripts/install-deps.sh test installs them).
set -euo pipefail

if [ $# -ne 1 ]; then
    sed -n '2,14p' "$0" >&2
    exit 2
fi
BUILD_DIR=$(realpath "$1")
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog desktop-file-validate lintian \
    Xvfb xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "check-package skipped: $tool is missing" >&2; exit 77; }
done
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no CPackConfig.cmake in $BUILD_DIR" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

# A private output directory, so an old package cannot pass for the new one.
out=$(mktemp -d "${TMPDIR:-/tmp}/wiitarvo-pkg.XXXXXX")
started=()  # processes this script started (the private X server and the program)
stop_started() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    started=()
}
cleanup() {
    stop_started
    rm -rf "$out"
}
trap cleanup EXIT
if ! (cd "$BUILD_DIR" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
    cat "$out/cpack.log"
    echo "FAIL: cpack did not build the package"
    exit 1
fi
mapfile -t debs < <(find "$out" -maxdepth 1 -name '*.deb')
if [ ${#debs[@]} -ne 1 ]; then
    cat "$out/cpack.log"
    echo "FAIL: expected one .deb in $out, found ${#debs[@]}"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- contents -------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb")
echo "$listing"
# "-rwxr-xr-x root/root  12345 2024-01-01 00:00 ./usr/bin/WiiTarvo_QZ" -> mode and path
entry() { awk -v p="./$1" '$6 == p { print $1 }' <<<"$listing"; }
expect_file() {  # path, mode pattern
    local mode
    mode=$(entry "$1")
    if [ -z "$mode" ]; then
        fail "/$1 is not in the package"
    elif [[ $mode != $2 ]]; then
        fail "/$1 has mode $mode, expected $2"
    else
        ok "/$1 ($mode)"
    fi
}
expect_file usr/bin/WiiTarvo_QZ '-rwxr-xr-x'
expect_file usr/share/applications/wiitarvo-qz.desktop '-rw-r--r--'
expect_file usr/share/icons/hicolor/scalable/apps/wiitarvo-qz.svg '-rw-r--r--'
expect_file usr/lib/udev/rules.d/70-wiitarvo-qz.rules '-rw-r--r--'
expect_file usr/lib/modules-load.d/wiitarvo-qz.conf '-rw-r--r--'
expect_file usr/share/doc/wiitarvo-qz/copyright '-rw-r--r--'
expect_file usr/share/doc/wiitarvo-qz/changelog.gz '-rw-r--r--'

# --- the files as packaged, compared with the sources -----------------------------
tree=$out/tree
dpkg-deb -x "$deb" "$tree"
same() {  # packaged path, source file
    if cmp -s "$tree/$1" "$2"; then ok "/$1 is $(realpath --relative-to="$SRC_DIR" "$2")"; else fail "/$1 differs from $2"; fi
}
same usr/share/applications/wiitarvo-qz.desktop "$SRC_DIR/packaging/wiitarvo-qz.desktop"
same usr/share/icons/hicolor/scalable/apps/wiitarvo-qz.svg "$SRC_DIR/shell/resources/app-icon.svg"
same usr/lib/udev/rules.d/70-wiitarvo-qz.rules "$SRC_DIR/packaging/70-wiitarvo-qz.rules"
same usr/lib/modules-load.d/wiitarvo-qz.conf "$SRC_DIR/packaging/modules-load-uinput.conf"
if [ -f "$tree/usr/lib/modules-load.d/wiitarvo-qz.conf" ]; then
    # systemd-modules-load reads one module name a line; "#" and ";" start comments.
    modules=$(grep -Ev '^[[:space:]]*([#;]|$)' "$tree/usr/lib/modules-load.d/wiitarvo-qz.conf")
    [ "$modules" = uinput ] && ok "modules-load.d loads uinput and nothing else" ||
        fail "modules-load.d names '$modules', expected uinput alone"
fi
same usr/share/doc/wiitarvo-qz/copyright "$SRC_DIR/packaging/debian/copyright"

# --- copyright file and changelog -------------------------------------------------
doc=$tree/usr/share/doc/wiitarvo-qz
if [ -f "$doc/copyright" ]; then
    # Machine-readable format: the Format line first, then a Files paragraph that names the
    # copyright and the license.
    if [ "$(head -n 1 "$doc/copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] &&
        awk 'BEGIN { RS = ""; FS = "\n" } $1 ~ /^Files: / && /\nCopyright: / && /\nLicense: / { found = 1 }
             END { exit !found }' "$doc/copyright"; then
        ok "copyright is in the machine-readable format, with a Files paragraph"
    else
        fail "copyright lacks the Format line or a Files paragraph with Copyright and License"
    fi
fi
changelog=$doc/changelog.gz
if [ -f "$changelog" ]; then
    if zcat "$changelog" | cmp -s - "$SRC_DIR/packaging/debian/changelog"; then
        ok "changelog.gz is packaging/debian/changelog"
    else
        fail "changelog.gz does not unpack to packaging/debian/changelog"
    fi
    # gzip header: byte 3 the flags (8 = a file name is stored), bytes 4-7 the time stamp,
    # byte 8 the extra flags (2 = best compression). Policy wants "gzip -9n".
    read -r -a header < <(od -An -tu1 -N9 "$changelog")
    if [ $((header[3] & 8)) -eq 0 ] && [ "${header[4]}${header[5]}${header[6]}${header[7]}" = 0000 ] &&
        [ "${header[8]}" -eq 2 ]; then
        ok "changelog.gz is compressed as gzip -9n does (no name, no time stamp, best compression)"
    else
        fail "changelog.gz is not compressed with gzip -9n (header: ${header[*]})"
    fi
    changelog_version=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version 2>/dev/null || true)
fi

desktop=$tree/usr/share/applications/wiitarvo-qz.desktop
if [ -f "$desktop" ]; then
    if msg=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$msg" ]; then
        ok "desktop-file-validate has nothing to say"
    else
        fail "desktop-file-validate: $msg"
    fi
    # The menu entry and each of its actions must start the packaged program; the icon must be
    # the packaged one.
    for exec_cmd in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop"); do
        [ -x "$tree/usr/bin/$exec_cmd" ] && ok "Exec=$exec_cmd is /usr/bin/$exec_cmd" ||
            fail "Exec=$exec_cmd is not a program in /usr/bin of the package"
    done
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] && ok "Icon=$icon is in the package" ||
        fail "Icon=$icon has no hicolor icon in the package"
fi

# --- the menu entry and the window match --------------------------------------------
# Docks show the entry's icon for a window whose WM_CLASS class is the entry's StartupWMClass.
# Start the packaged program on a private X server and read the class of its window.
window_class() {  # program -> sets wm_class_window to the class in WM_CLASS of the program's window
    local program=$1 xdir display pid window i props
    xdir=$out/x
    mkdir -p "$xdir/home" "$xdir/runtime"
    chmod 700 "$xdir/runtime"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$xdir/display" 2>"$xdir/xvfb.log" &
    started+=($!)
    for i in $(seq 100); do [ -s "$xdir/display" ] && break; sleep 0.1; done
    [ -s "$xdir/display" ] || { echo "Xvfb did not start: $(cat "$xdir/xvfb.log")" >&2; return 1; }
    display=:$(tr -d '\n' <"$xdir/display")
    env -i PATH="$PATH" HOME="$xdir/home" XDG_RUNTIME_DIR="$xdir/runtime" DISPLAY="$display" \
        QT_QPA_PLATFORM=xcb "$program" >"$xdir/program.log" 2>&1 &
    pid=$!
    started+=("$pid")
    for i in $(seq 200); do
        for window in $(xwininfo -display "$display" -root -children 2>/dev/null |
            awk '$1 ~ /^0x/ { print $1 }'); do
            props=$(xprop -display "$display" -id "$window" _NET_WM_PID WM_CLASS 2>/dev/null) || continue
            grep -qx "_NET_WM_PID(CARDINAL) = $pid" <<<"$props" || continue
            # WM_CLASS(STRING) = "instance", "class"
            wm_class_window=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$props")
            [ -n "$wm_class_window" ] && return 0
        done
        kill -0 "$pid" 2>/dev/null || { echo "the program ended: $(cat "$xdir/program.log")" >&2; return 1; }
        sleep 0.1
    done
    echo "no window of the program (pid $pid) with a WM_CLASS on $display within 20 s" >&2
    return 1
}
if [ -f "$desktop" ] && [ -x "$tree/usr/bin/WiiTarvo_QZ" ]; then
    wm_class_entry=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    wm_class_window=""
    if window_class "$tree/usr/bin/WiiTarvo_QZ"; then
        if [ -n "$wm_class_entry" ] && [ "$wm_class_entry" = "$wm_class_window" ]; then
            ok "StartupWMClass=$wm_class_entry is the class of the program's window"
        else
            fail "StartupWMClass is '$wm_class_entry', the program's window has the class '$wm_class_window'"
        fi
    else
        fail "could not read the WM_CLASS of the program's window"
    fi
    stop_started
fi

# --- control data -----------------------------------------------------------------
info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wiitarvo-qz ] && ok "Package: wiitarvo-qz" || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] && ok "Section: utils" || fail "Section is '$(field Section)'"
version=$(field Version)
[ -n "${changelog_version:-}" ] && [ "$changelog_version" = "$version" ] &&
    ok "the changelog's latest entry is for version $version" ||
    fail "the changelog's latest entry is for '${changelog_version:-?}', the package is version '$version'"
recommends=$(field Recommends)
for pkg in fonts-noto-cjk bluez udev qt6-translations-l10n; do
    grep -Eq "(^|, )$pkg( |,|$)" <<<"$recommends" && ok "Recommends names $pkg" ||
        fail "Recommends lacks $pkg: '$recommends'"
done
# Whoever installs the package should learn what the rules hand out: with /dev/uinput every program
# of the user at the seat can make input devices and type.
description=$(field Description | tr '\n' ' ' | tr -s ' ')
grep -q "/dev/uinput" <<<"$description" && grep -q "any program of that user can create input devices" <<<"$description" &&
    ok "the description says what /dev/uinput gives every program of the user" ||
    fail "the description does not say that any program of the user can create input devices: $description"
depends=$(field Depends)
for lib in libc6 libqt6widgets6 libqt6svg6 libudev1 libevdev2; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" && ok "Depends names $lib" || fail "Depends lacks $lib: '$depends'"
done
# (listed into a variable first: grep -q on a pipe would stop tar early, and pipefail
# would count that as a failure)
control_listing=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf -)
for script in postinst postrm; do
    if grep -Eq "^-rwxr-xr-x .* \./$script$" <<<"$control_listing"; then
        ok "$script is there and executable"
    else
        fail "$script is missing from the control data or not executable"
    fi
done
dpkg-deb -e "$deb" "$out/control"
for script in postinst postrm; do
    if cmp -s "$out/control/$script" "$SRC_DIR/packaging/debian/$script" &&
        grep -q 'udevadm control --reload-rules' "$out/control/$script" &&
        { [ "$script" != postinst ] || grep -q 'modprobe uinput' "$out/control/$script"; }; then
        ok "$script is packaging/debian/$script and reloads the udev rules (postinst: and loads uinput)"
    else
        fail "$script is not packaging/debian/$script, or does not reload the udev rules, or (postinst) does not load uinput"
    fi
done

# --- lintian ----------------------------------------------------------------------------
# Errors fail the check; warnings are shown for people to weigh.
echo "lintian $(lintian --version | awk '{ print $2 }') on $(basename "$deb"):"
lintian_status=0
lintian_output=$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1) || lintian_status=$?
[ -n "$lintian_output" ] && echo "$lintian_output"
lintian_errors=$(grep -c '^E: ' <<<"$lintian_output" || true)
lintian_warnings=$(grep -c '^W: ' <<<"$lintian_output" || true)
if [ "$lintian_status" -eq 0 ] && [ "$lintian_errors" -eq 0 ]; then
    ok "lintian reports no error ($lintian_warnings warning(s))"
else
    fail "lintian: $lintian_errors error(s), exit status $lintian_status"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
