#!/bin/bash
# The remote vanishing at the worst moments: while the reader waits, during hand-overs, during
# output writes, during the pause after One or Two, and a hundred times in a row.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

run_kernel_tests kernel_link_tests 'RemoteGoesAway*'
