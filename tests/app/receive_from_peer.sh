#!/usr/bin/env bash
# A second device, paired on the real pairing page, sends the real program three files
# over a slowed link: the inbox's card counts them as they come, the entries show
# unread under the sender's chip with its badge, and the minimized window comes
# forward with the notice. A cancel from the card reaches the sender mid-upload. Saving
# and deleting entries then touch nothing outside the inbox but the saved copy.
# Run by CTest: receive_from_peer.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"

# A link slow enough that the card's counts can be read while the files come.
RATE=4mbit

peer_start_nearby "Lab Laptop"
program_start
pair_on_page

# Everything outside the inbox that the program could reach by mistake: the peer's
# sources, and a folder holding a file of the same name as one received.
mkdir -p "$WORK/outgoing" "$WORK/later" "$WORK/outside/sub"
for name in notes.txt photo.jpg report.pdf; do head -c 1500000 /dev/urandom >"$WORK/outgoing/$name"; done
for name in a.bin b.bin c.bin; do head -c 3000000 /dev/urandom >"$WORK/later/$name"; done
printf 'kept as it is\n' >"$WORK/outside/notes.txt"
head -c 5000 /dev/urandom >"$WORK/outside/sub/photo.jpg"
manifest() { (cd "$WORK" && find outgoing later outside -type f -print0 | sort -z | xargs -0 sha256sum); }
manifest >"$WORK/manifest.before"

drive press Inbox --role "push button" || fail "could not open the inbox"
window="$(program_window)"
[ -n "$window" ] || fail "no window shown"
xdo windowminimize --sync "$window" || fail "the window could not be minimized"
minimized() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
not_minimized() { ! minimized; }

peer_rate "$RATE" || fail "could not slow the link"
since="$(peer_lines)"
peer_say "send $PROGRAM_FINGERPRINT $WORK/outgoing"
# The three go at once, each on a connection of its own, so the card counts them all
# while the bytes are still coming.
under_way() {
  local names
  names="$(showing_names)"
  grep -qxF "$(printf 'label\tReceiving 3 of 3 files')" <<<"$names" && grep -qE $'^label\t[0-9]{1,2}%$' <<<"$names"
}
wait_until 300 under_way || fail "the card did not count the files under way: $(showing_names)"
sent="$(peer_wait "$since" '^sent ' 60)" || fail "the peer did not finish sending"
[ "$sent" = "sent 3 0" ] || fail "not all three files were sent: $sent"
wait_for_name "Lab Laptop: Uploaded 3 files" 20 || fail "no notice of the three files: $(showing_names)"
wait_until 50 not_minimized || fail "the window did not come forward"

# Unread under the sender's chip, whose badge counts them (the card has gone by now).
names="$(showing_names)"
chip="$(grep -A1 -xF "$(printf 'push button\tLab Laptop')" <<<"$names" | tail -n 1)"
[ "$chip" = "$(printf 'label\t3')" ] || fail "no chip of the sender with 3 unread: $names"
for name in notes.txt photo.jpg report.pdf; do
  cut -f2 <<<"$names" | grep -qxF "$name" || fail "no entry $name in the inbox: $names"
done
# The history reaches the store a moment after the session's end.
history_as_received() {
  /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$PEER_FINGERPRINT" <<'PY'
import json, sys
path, fingerprint = sys.argv[1:]
entries = [json.loads(e) for e in json.load(open(path, encoding="utf-8")).get("files", [])]
if sorted(e["fileName"] for e in entries) != ["notes.txt", "photo.jpg", "report.pdf"]:
    sys.exit("entries: %s" % entries)
if any(e["fingerprint"] != fingerprint or not e["unread"] for e in entries):
    sys.exit("not unread from the peer: %s" % entries)
PY
}
wait_until 100 history_as_received 2>/dev/null || { history_as_received; fail "the history is not as received"; }
echo "three files received: counted on the card, unread under the sender's chip, notice shown"

# A cancel from the card, while the upload runs, reaches the sender.
since="$(peer_lines)"
peer_say "send $PROGRAM_FINGERPRINT $WORK/later"
wait_until 300 under_way || fail "no card for the second send: $(showing_names)"
drive press "Cancel Upload: Lab Laptop" --role "push button" || fail "could not tap the card"
drive press "Cancel Upload" || fail "the card did not ask to cancel"
peer_wait "$since" '^canceled-by-receiver$' 20 >/dev/null || fail "the peer did not hear the cancel"
wait_until 100 grep -qF '[STATS] receive canceled-by-receiver' "$PROGRAM_LOG" || fail "no receive statistics of the cancel"
peer_wait "$since" '^sent ' 20 >/dev/null || fail "the peer's send did not end"
peer_rate off
echo "a cancel from the card reached the sender"

# Save one entry outside the inbox, delete another: only the saved copy is new outside.
inbox="$PROGRAM_SUPPORT/Inbox"
drive press "Menu: photo.jpg" || fail "no menu for photo.jpg"
drive press Save --role "menu item" || fail "no Save in the entry's menu"
drive --timeout 20 type "File name:" "$WORK/outside/photo.jpg" --role text || fail "no save dialog"
drive press Save --role "push button" || fail "could not press the dialog's Save"
wait_until 100 cmp -s "$inbox/photo.jpg" "$WORK/outside/photo.jpg" || fail "photo.jpg was not saved"
drive press "Menu: notes.txt" || fail "no menu for notes.txt"
drive press Delete --role "menu item" || fail "no Delete in the entry's menu"
gone() { [ ! -e "$inbox/notes.txt" ]; }
wait_until 100 gone || fail "notes.txt stayed in the inbox"
manifest >"$WORK/manifest.after"
(cd "$WORK" && sha256sum outgoing/photo.jpg | sed 's#outgoing/#outside/#') >>"$WORK/manifest.before"
sort -k2 "$WORK/manifest.before" >"$WORK/expected"
sort -k2 "$WORK/manifest.after" >"$WORK/found"
diff "$WORK/expected" "$WORK/found" >&2 || fail "files outside the inbox changed"
[ -f "$inbox/report.pdf" ] && [ -f "$inbox/photo.jpg" ] || fail "the inbox lost a file not deleted"
/usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" <<'PY' || fail "the history does not follow the delete"
import json, sys
names = {json.loads(e)["fileName"] for e in json.load(open(sys.argv[1], encoding="utf-8")).get("files", [])}
if "notes.txt" in names or not {"photo.jpg", "report.pdf"} <= names:
    sys.exit("entries: %s" % sorted(names))
PY
program_stop
echo "saving and deleting left everything outside the inbox as it was"
