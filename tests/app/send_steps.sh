# shellcheck shell=bash
# Steps of the tests in which the real program sends to the peer, on top of
# two_devices.sh (sourced first):
#
#   start_paired ALIAS     the peer starts nearby, the program starts, and they pair
#                          from the card; sets PEER_INBOX (the peer's inbox folder)
#                          and OUTGOING (an empty folder for the files to send)
#   pair_from_card ALIAS   the peer's card shows unpaired ("ALIAS *"); a tap asks "Pair
#                          with ALIAS?", the peer approves, "Paired with ALIAS" shows
#                          and the card loses its star
#   peer_inbox             the peer's inbox folder (it says where once it is ready)
#   same_bytes A B         whether the two files hold the same bytes

start_paired() {
  peer_start_nearby "$1"
  program_start
  pair_from_card "$1"
  PEER_INBOX="$(peer_inbox)"
  OUTGOING="$WORK/outgoing"
  mkdir -p "$OUTGOING"
}

pair_from_card() {
  local alias="$1" since
  wait_for_name "$alias *" 30 || fail "the peer's card does not show unpaired: $(showing_names)"
  since="$(peer_lines)"
  peer_say "pairing approve"
  drive press "$alias *" || fail "could not tap the peer's card"
  wait_for_name "Pair with $alias?" 15 || fail "no pairing question: $(showing_names)"
  drive press "Send Pairing Request" || fail "could not send the pairing request"
  peer_wait "$since" "^approved $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer was not asked to pair"
  wait_for_name "Paired with $alias" 30 || fail "no paired notice: $(showing_names)"
  wait_for_name "$alias" 10 || fail "the card does not show paired: $(showing_names)"
  td_hidden "$alias *" || fail "the card still shows unpaired: $(showing_names)"
}

peer_inbox() { sed -n 's/^inbox //p' "$PEER_OUT" | head -n 1; }

same_bytes() { cmp -s -- "$1" "$2"; }
