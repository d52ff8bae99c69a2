#!/bin/bash
# The installed program's life as a whole: its options with no display, a remote it may not read,
# one copy at a time, the ending signals, and --tray. The program runs on an X server with a tray
# host; the assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

prefix=$SCRATCH/installed
# The build folder is read-only in here, so cmake cannot write its install manifest after copying
# the files; what counts is that the files are in place.
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 || true
[ -x "$prefix/bin/WiiTarvo_QZ" ] || fail "cmake --install did not install the program: $(cat "$SCRATCH/install.log")"

# --help and --version answer without a display.
rc=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/WiiTarvo_QZ" --version 2>&1) || rc=$?
[ "$rc" = 0 ] && [[ "$out" =~ ^WiiTarvo_QZ\ [0-9] ]] || fail "--version: exit $rc, '$out'"
rc=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/WiiTarvo_QZ" --help 2>&1) || rc=$?
[ "$rc" = 0 ] && grep -q -- '--tray' <<<"$out" || fail "--help: exit $rc, '$out'"
# Arguments the program does not know (a session manager's -session, say) are ignored; --version
# is still answered before any display is needed.
rc=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/WiiTarvo_QZ" -session 10d5c3a --no-such-option --version 2>&1) || rc=$?
[ "$rc" = 0 ] && [[ "$out" =~ ^WiiTarvo_QZ\ [0-9] ]] || fail "unknown options and --version: exit $rc, '$out'"
ok "--version, --help, and --version among unknown options, with no display"

export WIITARVO_INSTALLED=$prefix
run_kernel_tests kernel_program_life_tests '*'
# The words of the message for a remote the user may not read, from the windows in a process that
# becomes nobody after making the remote.
run_kernel_tests kernel_unreadable_tests '*'
