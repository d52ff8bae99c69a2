#!/bin/bash
# The program as installed and started by a user: its window on an X server with a tray host,
# started with a key press, typing into uinput, lighting the LEDs, restored from the tray, and
# saving its settings when closed. The assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

prefix=$SCRATCH/installed
# The build folder is read-only in here, so cmake cannot write its install manifest after copying
# the files; what counts is that the files are in place.
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 || true
for f in bin/WiiTarvo_QZ share/applications/wiitarvo-qz.desktop; do
    [ -e "$prefix/$f" ] || fail "cmake --install did not install $f: $(cat "$SCRATCH/install.log")"
done
export WIITARVO_INSTALLED=$prefix
run_kernel_tests kernel_program_tests '*'
