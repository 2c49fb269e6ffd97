# shellcheck shell=bash
# Two devices on a LAN of their own, for the tests that drive the real program: this
# device (the program, under an X session, driven over AT-SPI by accessible names) in a
# network namespace made for the test, and a second device (tests/app/desk_peer, the
# program's engine without screens) in another, joined by a veth pair carrying
# multicast (tools/lib/desk_peer.sh, as the shots' --peer). A test script starts with
#
#   source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
#
# and CTest runs it as: bash SCRIPT <tools/lib> <pelmora> <desk_peer> <profile> [ARGS...]
# (inside tools/test's namespaces), with RESOURCE_LOCK session_bus_atspi like every test
# with an X session (their accessibility buses share one name). The first pass makes this device's namespace and
# runs the script again in it, under tools/lib/display_session.sh; the sourcing returns
# only there, with ARGS left as "$@". Then:
#
#   peer_start_nearby ALIAS   starts the peer (PEER_FINGERPRINT, PEER_ADDRESS, ...;
#                             peer_say, peer_lines, peer_wait, peer_rate: desk_peer.sh)
#   program_start [--locale TAG] [--profile DIR]
#                             the program over a fresh copy of the profile (default: the
#                             one CTest named), up to its start-up; sets PROGRAM_PID,
#                             PROGRAM_FINGERPRINT, PROGRAM_LOG, PROGRAM_SUPPORT (its
#                             support folder) and PROGRAM_HOME
#   program_stop              SIGTERM, and a clean exit expected
#   pair_on_page              the peer asks the program to pair and Approve is pressed
#                             on the pairing page; sets PAIRED_ID (the program's record
#                             id of the peer, under which the peer sends)
#   drive VERB ARGS...        tools/lib/atspi_driver.py on the program's window
#   showing_names             the showing accessibles, "role<TAB>name" a line, without
#                             the isolate marks around peer texts
#   wait_for_name NAME [S]    until an accessible of that name shows (default 30 s)
#   wait_for_name_gone NAME [S]  until none of that name shows (default 30 s)
#   stored KEY                the program's stored value of KEY as JSON (jq-free)
#   wait_until TENTHS CMD...  until CMD succeeds, at most TENTHS tenths of a second
#   fail MESSAGE              ends the test, with the tails of both devices' output
#   WORK                      a folder of the test's own, removed at the end
#
# Everything started here ends with the test, and the peer's namespace goes with it.
set -euo pipefail

if [ "${TWO_DEVICES_STAGE:-}" != inside ]; then
  export TWO_DEVICES_STAGE=inside
  # A namespace of this device's own: the X server's abstract socket, the program's
  # multicast route and the link to the peer touch no other test of the suite.
  exec unshare --net bash -c 'ip link set lo up && exec bash "$@"' two-devices \
    "$1/display_session.sh" --screen 1280x800 --wm -- bash "$0" "$@"
fi
unset TWO_DEVICES_STAGE

TD_LIB="$1"
TD_PROGRAM="$2"
TD_PEER_PROGRAM="$3"
TD_PROFILE="$4"
shift 4
# The suite's tests share one avahi-daemon, which hands every test the names the others
# publish: a subnet of each test's own keeps those addresses out of its reach.
PEER_LINK_NET="10.78.$(($$ % 250))"
# shellcheck source=../../tools/lib/desk_peer.sh
source "$TD_LIB/desk_peer.sh"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-two-devices.XXXXXX")"
PROGRAM_PID="" PROGRAM_FINGERPRINT="" PROGRAM_HOME="$WORK/home"
PROGRAM_SUPPORT="$PROGRAM_HOME/.local/share/pelmora" PROGRAM_LOG="$WORK/program.log"

td_cleanup() {
  local rc=$? i
  trap - EXIT INT TERM
  if [ -n "$PROGRAM_PID" ]; then
    kill "$PROGRAM_PID" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$PROGRAM_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  peer_stop
  rm -rf "$WORK"
  exit "$rc"
}
trap td_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*" >&2
  [ -f "$PROGRAM_LOG" ] && sed 's/^/  program | /' "$PROGRAM_LOG" | tail -n 40 >&2
  [ -n "$PEER_OUT" ] && [ -f "$PEER_OUT" ] && sed 's/^/  peer | /' "$PEER_OUT" | tail -n 20 >&2
  exit 1
}

# By the clock, not by tries: a look through the accessibility tree takes a while.
wait_until() {
  local deadline=$((SECONDS + ($1 + 9) / 10))
  shift
  while true; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

peer_start_nearby() {
  peer_start "pel-peer-$$-$RANDOM" "$1" "$TD_PEER_PROGRAM" "$WORK" || fail "the peer did not start"
}

program_start() {
  local locale="" profile="$TD_PROFILE" i
  while [ $# -gt 0 ]; do
    case "$1" in
      --locale) locale="$2" ;;
      --profile) profile="$2" ;;
      *) fail "program_start: unknown option $1" ;;
    esac
    shift 2
  done
  rm -rf "$PROGRAM_HOME" "$PROGRAM_LOG"
  mkdir -p "$PROGRAM_SUPPORT" "$PROGRAM_HOME/.config" "$PROGRAM_HOME/.cache" "$PROGRAM_HOME/.local/state"
  cp -R "$profile/." "$PROGRAM_SUPPORT/"
  if [ -n "$locale" ]; then
    /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$locale" <<'PY'
import json, os, sys
path, tag = sys.argv[1:]
store = json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}
store["locale"] = tag
json.dump(store, open(path, "w", encoding="utf-8"), ensure_ascii=False)
PY
  fi
  # The stored language decides; the environment's stays neutral.
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
    HOME="$PROGRAM_HOME" XDG_CONFIG_HOME="$PROGRAM_HOME/.config" XDG_DATA_HOME="$PROGRAM_HOME/.local/share" \
    XDG_CACHE_HOME="$PROGRAM_HOME/.cache" XDG_STATE_HOME="$PROGRAM_HOME/.local/state" \
    "$TD_PROGRAM" >"$PROGRAM_LOG" 2>&1 &
  PROGRAM_PID=$!
  for ((i = 0; i < 1200; i++)); do
    grep -q '\[Init\] Start-up done' "$PROGRAM_LOG" && break
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended before its start-up was done"
    sleep 0.1
  done
  grep -q '\[Init\] Start-up done' "$PROGRAM_LOG" || fail "no start-up within 120 s"
  PROGRAM_FINGERPRINT="$(sed -n 's/.*\[Init\] Device fingerprint: \([^,]*\),.*/\1/p' "$PROGRAM_LOG")"
  [ -n "$PROGRAM_FINGERPRINT" ] || fail "the program named no fingerprint"
}

program_stop() {
  local code=0
  kill -TERM "$PROGRAM_PID"
  wait "$PROGRAM_PID" || code=$?
  PROGRAM_PID=""
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code on SIGTERM"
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

drive() { /usr/bin/python3 "$TD_LIB/atspi_driver.py" --pid "$PROGRAM_PID" "$@"; }

# The tree can read empty for a moment while a page is built; ask again then. Peer
# texts come inside directional isolates, which a reader does not show: they go too.
TD_ISOLATES="s/$(printf '\xe2\x81\xa6')//g;s/$(printf '\xe2\x81\xa7')//g;s/$(printf '\xe2\x81\xa8')//g;s/$(printf '\xe2\x81\xa9')//g"
showing_names() {
  local names="" try
  for try in 1 2 3 4 5; do
    names="$(drive names --showing 2>/dev/null)" || true
    [ -n "$names" ] && break
    sleep 0.3
  done
  sed "$TD_ISOLATES" <<<"$names"
}

td_shows() { showing_names | cut -f2 | grep -qxF -- "$1"; }
wait_for_name() {
  local seconds="${2:-30}"
  wait_until $((seconds * 10)) td_shows "$1"
}

td_hidden() { ! td_shows "$1"; }
wait_for_name_gone() {
  local seconds="${2:-30}"
  wait_until $((seconds * 10)) td_hidden "$1"
}

stored() {
  /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$1" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps(store.get(sys.argv[2])))
PY
}
