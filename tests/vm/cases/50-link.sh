#!/bin/bash
# The program's link against the real kernel: hidraw and udev to find and read a virtual remote,
# uinput to type, hid-wiimote's keys held back while linked. The assertions live in the C++ test.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"

run_kernel_tests kernel_link_tests 'LinkInKernel.*:LinkInKernelKeys.*:LinkInKernelRetake.*'
