#!/bin/bash
# The button poll that stops while nothing is held, against one that never stops: the same presses
# of the virtual remote give the same key events on the program's uinput keyboard. The assertions
# live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

run_kernel_tests kernel_link_tests 'PollSleepInKernel.*'
