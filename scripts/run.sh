#!/usr/bin/env bash
# Installs what building and running need, builds the program, gives the logged-in user access to
# the Wii Remote and /dev/uinput (udev rules), and starts the program. Arguments go to the program.
#
# The program is built in build/run (no tests, no benchmarks: bash scripts/test.sh builds those).
# Exit status: the program's own; 1 when there is no display to show the window on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=build/run
echo "=== building the program in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWIITARVO_BUILD_TESTS=OFF -DWIITARVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target WiiTarvo_QZ -j "$(nproc)"
program=$PWD/$build/WiiTarvo_QZ

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<EOF

The program is built, but it cannot start here: there is no display (DISPLAY and WAYLAND_DISPLAY
are both unset), so its window has nowhere to show. This happens in a text console, over ssh
without X forwarding, or in a container. Run this command again from a terminal inside your
desktop session, or start the program there:
    $program
EOF
    exit 1
fi

bash scripts/udev-rules.sh
exec "$program" "$@"
