#!/bin/bash
# The program's link against the real kernel: hidraw and udev to find and read a virtual remote,
# uinput to type, hid-wiimote's keys held back while linked. The assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

export HOME=$SCRATCH XDG_CONFIG_HOME=$SCRATCH/config XDG_RUNTIME_DIR=$SCRATCH/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$BUILD_DIR/tests/kernel/kernel_link_tests" --gtest_color=no 2>&1 | tee "$ARTIFACTS/kernel_link_tests.txt"
rc=${PIPESTATUS[0]}
[ "$rc" = 0 ] || fail "kernel_link_tests failed ($rc)"
ok "the link works against the real kernel"
