#!/usr/bin/env bash
# A second device asks the real program to pair: the minimized window comes forward,
# the pairing page shows who asks, Approve (pressed by its accessible name) stores each
# device on the other's side, and the files the peer then sends land in the inbox.
# Run by CTest: pairing_from_peer.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"

peer_start_nearby "Lab Laptop"
program_start
peer_wait 0 "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer did not find the program"

window="$(program_window)"
[ -n "$window" ] || fail "no window shown"
xdo windowminimize --sync "$window" || fail "the window could not be minimized"
minimized() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
minimized || fail "the window did not minimize"

since="$(peer_lines)"
peer_say "pair $PROGRAM_FINGERPRINT"
wait_for_name Approve 30 || fail "no pairing page: $(showing_names)"
not_minimized() { ! minimized; }
wait_until 50 not_minimized || fail "the window stayed minimized"
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
wait_until 50 focused || fail "the window did not take the focus"
# The page names the requester and its address, and nothing is stored before the answer.
names="$(showing_names)"
cut -f2 <<<"$names" | grep -qxF "Lab Laptop" || fail "the page does not name the requester: $names"
cut -f2 <<<"$names" | grep -qxF "$PEER_ADDRESS" || fail "the page does not show the requester's address: $names"
cut -f2 <<<"$names" | grep -qxF Decline || fail "the page offers no Decline: $names"
[ "$(stored devices)" = null ] || [ "$(stored devices)" = "[]" ] || fail "stored before the answer: $(stored devices)"

drive press Approve --role "push button" || fail "could not press Approve"
answer="$(peer_wait "$since" '^(paired|unpaired)' 30)" || fail "the peer got no answer"
read -r outcome pair_id peer_record <<<"$answer"
[ "$outcome" = paired ] || fail "the peer was not paired: $answer"

# Each side's record names the other: the program's record id is the peer's pairing
# id for it, and the other way round.
/usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$PEER_FINGERPRINT" "$pair_id" "$peer_record" <<'PY' ||
import json, sys
path, fingerprint, record_here, record_there = sys.argv[1:]
devices = [json.loads(d) for d in json.load(open(path, encoding="utf-8")).get("devices", [])]
mine = [d for d in devices if d["fingerprint"] == fingerprint]
if len(mine) != 1:
    sys.exit("records of the peer: %s" % devices)
if mine[0]["id"] != record_here or mine[0].get("pairId") != record_there:
    sys.exit("record %s, the peer has %s / %s" % (mine[0], record_here, record_there))
if mine[0]["alias"] != "Lab Laptop":
    sys.exit("stored alias %r" % mine[0]["alias"])
PY
  fail "the program's store does not hold the pairing"
wait_for_name_gone Approve 10 || fail "the pairing page stayed after Approve"
echo "paired from the peer: both stores hold each other"

# Files sent under the new pairing reach the inbox, byte for byte.
mkdir -p "$WORK/outgoing"
for name in notes.txt photo.jpg "report 2026.pdf"; do head -c 30000 /dev/urandom >"$WORK/outgoing/$name"; done
since="$(peer_lines)"
peer_say "send $PROGRAM_FINGERPRINT $WORK/outgoing"
sent="$(peer_wait "$since" '^sent ' 60)" || fail "the peer did not finish sending"
[ "$sent" = "sent 3 0" ] || fail "not all three files were sent: $sent"
# The history reaches the store a moment after the session's end.
inbox_holds_files() {
  /usr/bin/python3 - "$PROGRAM_SUPPORT" "$WORK/outgoing" "$PEER_FINGERPRINT" <<'PY'
import filecmp, json, os, sys
support, outgoing, fingerprint = sys.argv[1:]
entries = [json.loads(e) for e in json.load(open(os.path.join(support, "preferences.json"), encoding="utf-8")).get("files", [])]
names = sorted(e["fileName"] for e in entries)
if names != sorted(os.listdir(outgoing)):
    sys.exit("history: %s" % names)
for entry in entries:
    if entry["fingerprint"] != fingerprint or not entry["unread"]:
        sys.exit("entry %s" % entry)
    received = os.path.join(support, "Inbox", entry["fileName"])
    if not filecmp.cmp(received, os.path.join(outgoing, entry["fileName"]), shallow=False):
        sys.exit("%s differs from what was sent" % received)
PY
}
wait_until 100 inbox_holds_files 2>/dev/null || { inbox_holds_files; fail "the inbox lacks the files"; }
program_stop
echo "the paired peer's files reached the inbox"
