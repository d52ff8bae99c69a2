#!/bin/bash
# Pairing from the program: `WiiTarvo_QZ --pair` on an X server with a tray host, BlueZ a mock on
# a private system bus, and the remote's HID device made on the Bluetooth bus once the mock is
# asked to connect it. The assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

/usr/bin/python3 -c 'import dbusmock' 2>/dev/null ||
    fail "python3-dbusmock is not installed (bash scripts/install-deps.sh test)"
run_kernel_tests kernel_pairing_tests '*'
