#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR with cpack and checks what ends up in it:
# the program, the menu entry (which must pass desktop-file-validate), the icon, the
# udev rules, the maintainer scripts, the package name and its dependencies.
#
#   packaging/check-package.sh BUILD_DIR
#
# BUILD_DIR must be configured and built (the program must exist). Exit 0 when every
# check passed, 1 when one failed, 77 when a tool is missing (cpack, dpkg-deb,
# dpkg-shlibdeps, desktop-file-validate: bash scripts/install-deps.sh installs them).
set -euo pipefail

if [ $# -ne 1 ]; then
    sed -n '2,10p' "$0" >&2
    exit 2
fi
BUILD_DIR=$(realpath "$1")
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "check-package skipped: $tool is missing" >&2; exit 77; }
done
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no CPackConfig.cmake in $BUILD_DIR" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

# A private output directory, so an old package cannot pass for the new one.
out=$(mktemp -d "${TMPDIR:-/tmp}/wiitarvo-pkg.XXXXXX")
trap 'rm -rf "$out"' EXIT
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

# --- the files as packaged, compared with the sources -----------------------------
tree=$out/tree
dpkg-deb -x "$deb" "$tree"
same() {  # packaged path, source file
    if cmp -s "$tree/$1" "$2"; then ok "/$1 is $(realpath --relative-to="$SRC_DIR" "$2")"; else fail "/$1 differs from $2"; fi
}
same usr/share/applications/wiitarvo-qz.desktop "$SRC_DIR/packaging/wiitarvo-qz.desktop"
same usr/share/icons/hicolor/scalable/apps/wiitarvo-qz.svg "$SRC_DIR/shell/resources/app-icon.svg"
same usr/lib/udev/rules.d/70-wiitarvo-qz.rules "$SRC_DIR/packaging/70-wiitarvo-qz.rules"

desktop=$tree/usr/share/applications/wiitarvo-qz.desktop
if [ -f "$desktop" ]; then
    if msg=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$msg" ]; then
        ok "desktop-file-validate has nothing to say"
    else
        fail "desktop-file-validate: $msg"
    fi
    # The menu entry must start the packaged program and show the packaged icon.
    exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$tree/usr/bin/$exec_cmd" ] && ok "Exec=$exec_cmd is /usr/bin/$exec_cmd" ||
        fail "Exec=$exec_cmd is not a program in /usr/bin of the package"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] && ok "Icon=$icon is in the package" ||
        fail "Icon=$icon has no hicolor icon in the package"
fi

# --- control data -----------------------------------------------------------------
info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wiitarvo-qz ] && ok "Package: wiitarvo-qz" || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] && ok "Section: utils" || fail "Section is '$(field Section)'"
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
if cmp -s "$out/control/postinst" "$SRC_DIR/packaging/debian/postinst" &&
    grep -q 'udevadm control --reload-rules' "$out/control/postinst"; then
    ok "postinst reloads the udev rules"
else
    fail "postinst is not packaging/debian/postinst or does not reload the udev rules"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
