#!/usr/bin/env bash
# The real program pairs with the second device from its card and sends it three files
# picked in the program's own file dialog: they arrive byte for byte, the summary
# counts three, and its Clear empties the selection.
# Run by CTest: send_files_to_peer.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/send_steps.sh"

start_paired B

# Both sides hold the pairing: the program's record carries the id the peer stored it under.
/usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$PEER_FINGERPRINT" <<'PY' || fail "the program's store lacks the peer"
import json, sys
path, fingerprint = sys.argv[1:]
devices = [json.loads(d) for d in json.load(open(path, encoding="utf-8")).get("devices", [])]
mine = [d for d in devices if d["fingerprint"] == fingerprint]
if len(mine) != 1 or not mine[0].get("pairId") or mine[0]["alias"] != "B":
    sys.exit("records of the peer: %s" % devices)
PY

head -c 200000 /dev/urandom >"$OUTGOING/photo.jpg"
printf 'first line\nsecond line\n' >"$OUTGOING/notes.txt"
: >"$OUTGOING/empty file.txt"
pick_files "$OUTGOING/photo.jpg" "$OUTGOING/notes.txt" "$OUTGOING/empty file.txt" || fail "could not pick the files: $(showing_names)"
wait_for_name "Clear" 10 || fail "the selection does not show: $(showing_names)"

drive press B || fail "could not tap the paired card"
wait_for_name "3 files uploaded successfully" 45 || fail "no summary of three files: $(showing_names)"
for name in photo.jpg notes.txt "empty file.txt"; do
  same_bytes "$OUTGOING/$name" "$PEER_INBOX/$name" || fail "$name did not arrive as sent: $(ls -la "$PEER_INBOX")"
done
[ "$(find "$PEER_INBOX" -type f | wc -l)" -eq 3 ] || fail "the peer's inbox holds more than the three: $(ls -la "$PEER_INBOX")"
! showing_names | cut -f2 | grep -q "failed to upload" || fail "the summary counts failures: $(showing_names)"

drive press "Clear Uploaded Files" || fail "could not press Clear Uploaded Files"
wait_for_name_gone "Clear Uploaded Files" 10 || fail "the summary stayed"
wait_for_name_gone "Clear" 10 || fail "the selection was not cleared: $(showing_names)"
wait_for_name "Add files" 5 || fail "the empty selection offers no add-files area: $(showing_names)"
program_stop
echo "three files sent to the peer through the real dialog"
