#!/bin/bash
# A paired remote drops its link and comes back by itself, as a button press on it does: the
# link waits, resumes on the new node, nothing typed twice, nothing left down.
source "$SRC_DIR/tests/vm/lib/case-lib.sh"
source "$SRC_DIR/tests/vm/lib/bluez-lib.sh"
trap 'bluez_finish; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

bluez_start
bluez_case 'BluezPairing.ARemoteThatComesBackByItselfIsLinkedAgainWithNothingLeftDown'
grep -E '^event .* (page|connected|disconnected|link key given|hid open)' "$REMOTE_LOG" | sed 's/^/    /'
