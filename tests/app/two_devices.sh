# shellcheck shell=bash
# Two devices on a LAN of their own, for the tests that drive the real program: this
# device as tests/app/this_device.sh makes it (the program under an X session, driven
# over AT-SPI, in namespaces and buses of the test's own; its header lists all it
# offers), and a second device (tests/app/desk_peer, the program's engine without
# screens) in another, joined by a veth pair carrying multicast (tools/lib/desk_peer.sh,
# as the shots' --peer). A test script starts with
#
#   source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
#
# and CTest runs it as: bash SCRIPT <tools/lib> <pelmora> <desk_peer> <profile> [ARGS...]
# (inside tools/test's namespaces). Besides this_device.sh's:
#
#   peer_start_nearby ALIAS   starts the peer (PEER_FINGERPRINT, PEER_ADDRESS,
#                             DESK_ADDRESS, ...; peer_say, peer_lines, peer_wait,
#                             peer_rate: desk_peer.sh); fail shows its output's tail
#   pair_on_page              the peer asks the program to pair and Approve is pressed
#                             on the pairing page; sets PAIRED_ID (the program's record
#                             id of the peer, under which the peer sends)
#
# The peer and its namespace end with the test.
TD_PEER_ARGUMENT=yes
# shellcheck source=this_device.sh
source "$(dirname "${BASH_SOURCE[0]}")/this_device.sh" "$@"

# shellcheck source=../../tools/lib/desk_peer.sh
source "$TD_LIB/desk_peer.sh"
on_exit peer_stop

peer_start_nearby() {
  peer_start "pel-peer-$$-$RANDOM" "$1" "$TD_PEER_PROGRAM" "$WORK" || fail "the peer did not start"
  show_on_fail peer "$PEER_OUT"
}

pair_on_page() {
  local since answer
  peer_wait 0 "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer did not find the program"
  since="$(peer_lines)"
  peer_say "pair $PROGRAM_FINGERPRINT"
  drive --timeout 30 press Approve --role "push button" || fail "no pairing page to approve"
  answer="$(peer_wait "$since" '^(paired|unpaired)' 30)" || fail "the peer got no answer to its pairing request"
  [ "${answer%% *}" = paired ] || fail "the peer was not paired: $answer"
  PAIRED_ID="$(cut -d' ' -f2 <<<"$answer")"
}
