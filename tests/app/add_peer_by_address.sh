#!/usr/bin/env bash
# The devices tab's way to a device: the nearby list shows the peer; "Look up IP
# address" with its address asks "Pair with B?", the peer approves, both sides store
# the pairing, and the peer is gone from the nearby list.
# Run by CTest: add_peer_by_address.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/send_steps.sh"

peer_start_nearby B
program_start
peer_wait 0 "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer did not find the program"

drive press Devices || fail "could not open the devices tab"
drive --timeout 15 press "Add device" || fail "no add-device button on the devices tab"
wait_for_name "Look up IP address" 10 || fail "the nearby list did not open: $(showing_names)"
wait_for_name B 30 || fail "the nearby list does not show the peer: $(showing_names)"
! td_shows "No unpaired devices" || fail "the list shows the peer and says there is none"

drive press "Look up IP address" || fail "no add-manually row"
# The field has the focus as the dialog opens.
wait_for_name "IP[:port] (e.g. 192.168.0.1)" 10 || fail "no address field: $(showing_names)"
drive type "IP[:port] (e.g. 192.168.0.1)" "$PEER_ADDRESS" || fail "could not type the address"
since="$(peer_lines)"
peer_say "pairing approve"
drive press Add --role "push button" || fail "could not press Add"
wait_for_name "Pair with B?" 30 || fail "no pairing question after the look-up: $(showing_names)"
drive press "Send Pairing Request" || fail "could not send the pairing request"
peer_wait "$since" "^approved $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer did not approve"
wait_for_name "Paired with B" 30 || fail "no paired notice: $(showing_names)"

/usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$PEER_FINGERPRINT" "$PEER_ADDRESS" <<'PY' ||
import json, sys
path, fingerprint, address = sys.argv[1:]
devices = [json.loads(d) for d in json.load(open(path, encoding="utf-8")).get("devices", [])]
mine = [d for d in devices if d["fingerprint"] == fingerprint]
if len(mine) != 1 or not mine[0].get("pairId") or mine[0]["ip"] != address or mine[0]["alias"] != "B":
    sys.exit("records of the peer: %s" % devices)
PY
  fail "the program's store does not hold the peer"

drive press "Add device" || fail "no add-device button after pairing"
wait_for_name "No unpaired devices" 15 || fail "the paired peer is still offered as nearby: $(showing_names)"
program_stop
echo "the peer looked up by address and paired from the devices tab"
