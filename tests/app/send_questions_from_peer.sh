#!/usr/bin/env bash
# The receiver's questions to the real program's user: a PIN on the peer, given wrong
# and then right; a file of the same name already in the peer's inbox, kept by "Don't
# overwrite" (the new one lands beside it) and replaced by "Overwrite".
# Run by CTest: send_questions_from_peer.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/send_steps.sh"

start_paired B
content_of() { cat -- "$1" 2>/dev/null || true; }

# --- a PIN on the peer ---------------------------------------------------------------
since="$(peer_lines)"
peer_say "password 1234"
peer_wait "$since" '^password set$' 10 >/dev/null || fail "the peer took no PIN"
printf 'behind a PIN' >"$OUTGOING/pin.txt"
pick_files "$OUTGOING/pin.txt" || fail "could not pick the files: $(showing_names)"
drive press B || fail "could not tap the card"
wait_for_name "B is locked" 30 || fail "no question for the PIN: $(showing_names)"
drive type Password 9999 || fail "could not type the PIN: $(showing_names)"
drive press Confirm || fail "could not confirm the PIN"
wait_for_name "Incorrect password. Try again." 30 || fail "a wrong PIN was not told: $(showing_names)"
[ ! -e "$PEER_INBOX/pin.txt" ] || fail "a file came in under a wrong PIN"
drive type Password 1234 || fail "could not type the PIN again: $(showing_names)"
drive press Confirm || fail "could not confirm the PIN"
wait_for_name "1 file uploaded successfully" 30 || fail "no summary after the right PIN: $(showing_names)"
[ "$(content_of "$PEER_INBOX/pin.txt")" = "behind a PIN" ] || fail "the file did not arrive under the right PIN"
drive press "Clear Uploaded Files" || fail "could not clear the sent file"
since="$(peer_lines)"
peer_say "password"
peer_wait "$since" '^password cleared$' 10 >/dev/null || fail "the peer kept its PIN"

# --- a.txt already on the peer -------------------------------------------------------
printf 'old' >"$PEER_INBOX/a.txt"
printf 'new' >"$OUTGOING/a.txt"
answer_overwrite() {
  pick_files "$OUTGOING/a.txt" || fail "could not pick the files: $(showing_names)"
  drive press B || fail "could not tap the card"
  wait_for_name "Overwrite file?" 30 || fail "no overwrite question: $(showing_names)"
  showing_names | cut -f2 | grep -qxF a.txt || fail "the question does not name a.txt: $(showing_names)"
  drive press "$1" --role "push button" || fail "could not answer '$1'"
  wait_for_name "1 file uploaded successfully" 30 || fail "no summary after '$1': $(showing_names)"
  drive press "Clear Uploaded Files" || fail "could not clear the sent file"
  wait_for_name_gone "Clear Uploaded Files" 10 || fail "the summary stayed"
}
answer_overwrite "Don't overwrite"
[ "$(content_of "$PEER_INBOX/a.txt")" = old ] || fail "Don't overwrite replaced a.txt"
[ "$(content_of "$PEER_INBOX/a-2.txt")" = new ] || fail "the new a.txt did not land beside the old one: $(ls "$PEER_INBOX")"
answer_overwrite Overwrite
[ "$(content_of "$PEER_INBOX/a.txt")" = new ] || fail "Overwrite kept the old a.txt"
program_stop
echo "the peer's PIN and overwrite questions answered in the real program"
