#!/usr/bin/env bash
# An upload over a slow link, cancelled from the sheet a second tap on the card opens:
# the card showed it under way, nothing of it stays on the peer, and the program logs
# the session as canceled by the sender.
# Run by CTest: send_cancel_to_peer.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/send_steps.sh"

start_paired B
# About 40 s at the link's rate: long enough to be caught under way.
head -c 5000000 /dev/urandom >"$OUTGOING/large.bin"
pick_files "$OUTGOING/large.bin" || fail "could not pick the files: $(showing_names)"
peer_rate 1mbit || fail "could not limit the link"

drive press B || fail "could not tap the card"
# The card shows the one file being sent (a label; the selection's thumbnail is a
# button of the same name), and some of it reached the peer.
card_shows_file() { showing_names | grep -qxF "$(printf 'label\tlarge.bin')"; }
wait_until 300 card_shows_file || fail "the card shows no upload under way: $(showing_names)"
partial() { [ -n "$(find "$PEER_INBOX" -type f -size +0 2>/dev/null)" ]; }
wait_until 200 partial || fail "nothing of the upload reached the peer"

drive press B || fail "could not tap the card during the upload"
wait_for_name "Cancel Upload" 10 || fail "no cancel sheet: $(showing_names)"
drive press "Cancel Upload" || fail "could not press Cancel Upload"
stats() { grep -q '\[STATS\] send canceled-by-sender' "$PROGRAM_LOG"; }
wait_until 100 stats || fail "no canceled-by-sender statistics in the program's log"
wait_for_name_gone "Cancel Upload" 10 || fail "the cancel sheet stayed"
card_idle() { ! card_shows_file; }
wait_until 150 card_idle || fail "the card still shows the upload: $(showing_names)"

peer_rate off
empty() { [ -z "$(find "$PEER_INBOX" -type f 2>/dev/null)" ]; }
wait_until 150 empty || fail "a partial file stayed on the peer: $(ls -la "$PEER_INBOX")"
program_stop
echo "an upload cancelled from the sheet left nothing on the peer"
