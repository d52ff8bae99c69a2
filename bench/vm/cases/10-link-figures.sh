#!/bin/bash
# Prints the link's figures against the real kernel (see bench_vm_link.cpp).
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
export HOME=$SCRATCH XDG_RUNTIME_DIR=$SCRATCH/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$BUILD_DIR/bench/bench_vm_link" 2>&1 | tee "$ARTIFACTS/bench_vm_link.txt"
