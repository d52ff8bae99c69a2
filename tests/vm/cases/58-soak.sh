#!/bin/bash
# A hundred thousand reports at up to 1,000 a second, checked against the mapping rules.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"


run_kernel_tests kernel_link_tests 'Soak.*'
