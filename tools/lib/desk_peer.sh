# shellcheck shell=bash
# The second device of the shots and the two-device tests: tests/app/desk_peer (the
# program's engine without screens) in a network namespace of its own, joined to the
# current one by a veth pair that also carries multicast, so each finds the other
# nearby as on a LAN. Sourced, not run; needs root in the current namespace (as inside
# pelmora_isolated) and nothing but loopback there before.
#
#   peer_start NAMESPACE ALIAS PROGRAM WORK
#       Creates NAMESPACE (a name unique on the machine) and the link, starts PROGRAM
#       --name ALIAS there (HOME in WORK, which must exist) and waits until it says
#       "ready". Sets PEER_FINGERPRINT, PEER_ADDRESS (its address), DESK_ADDRESS (this
#       side's), PEER_OUT (the file of every line it printed), PEER_PID. Returns 1 with
#       a message on stderr when it cannot.
#   peer_say LINE            one command line to the peer (desk_peer.cpp lists them)
#   peer_lines               how many lines the peer has printed so far
#   peer_wait SINCE ERE [S]  prints the first line after line SINCE matching ERE,
#                            waiting at most S seconds (default 30); 1 when none came
#   peer_rate RATE           limits the link to RATE each way (tc's units: 2mbit,
#                            500kbit), for transfers from and to the peer; "off"
#                            lifts it
#   peer_stop                ends the peer and removes its namespace; safe to repeat
#
# The link's addresses are PEER_LINK_NET.1 here and .2 there (PEER_LINK_NET defaults
# to 10.79.0).

# shellcheck source=processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

PEER_LINK_NET="${PEER_LINK_NET:-10.79.0}"
PEER_NS="" PEER_PID="" PEER_OUT="" PEER_FINGERPRINT="" PEER_FD=""
PEER_ADDRESS="$PEER_LINK_NET.2"
DESK_ADDRESS="$PEER_LINK_NET.1"
# The interfaces' names, each in its own namespace.
PEER_DESK_LINK=to-peer
PEER_PEER_LINK=to-desk

peer_start() {
  local namespace="$1" alias="$2" program="$3" work="$4" i
  PEER_NS="$namespace"
  PEER_OUT="$work/peer.out"
  ip netns add "$PEER_NS" || return 1
  ip link add "$PEER_DESK_LINK" type veth peer name "$PEER_PEER_LINK" netns "$PEER_NS" || return 1
  ip link set lo up
  ip addr add "$DESK_ADDRESS/24" dev "$PEER_DESK_LINK"
  ip link set "$PEER_DESK_LINK" multicast on up
  ip route replace 224.0.0.0/4 dev "$PEER_DESK_LINK"
  ip -n "$PEER_NS" link set lo up
  ip -n "$PEER_NS" addr add "$PEER_ADDRESS/24" dev "$PEER_PEER_LINK"
  ip -n "$PEER_NS" link set "$PEER_PEER_LINK" multicast on up
  ip -n "$PEER_NS" route add 224.0.0.0/4 dev "$PEER_PEER_LINK"
  mkdir -p "$work/peer-home"
  # Its commands come on standard input, a pipe held open here: idle until a line comes.
  mkfifo "$work/peer.in"
  exec {PEER_FD}<>"$work/peer.in"
  # Its key stays in its own support folder, away from this side's buses and display.
  ip netns exec "$PEER_NS" env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$work/peer-home" \
    "$program" --name "$alias" <&"$PEER_FD" >"$PEER_OUT" 2>"$work/peer.err" &
  PEER_PID=$!
  for ((i = 0; i < 600; i++)); do
    PEER_FINGERPRINT="$(sed -n 's/^ready //p' "$PEER_OUT")"
    [ -n "$PEER_FINGERPRINT" ] && return 0
    if ! kill -0 "$PEER_PID" 2>/dev/null; then
      echo "the peer ended: $(tail -n 5 "$work/peer.err")" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the peer was not ready within 60 s" >&2
  return 1
}

peer_say() { printf '%s\n' "$1" >&"$PEER_FD"; }

peer_lines() { wc -l <"$PEER_OUT"; }

peer_wait() {
  local since="$1" pattern="$2" seconds="${3:-30}" i line
  for ((i = 0; i < seconds * 10; i++)); do
    line="$(tail -n +"$((since + 1))" "$PEER_OUT" | grep -m 1 -E -- "$pattern" || true)"
    if [ -n "$line" ]; then
      printf '%s\n' "$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# A short queue: a new connection's handshake waits behind it, and must not time out.
peer_rate() {
  if [ "$1" = off ]; then
    ip netns exec "$PEER_NS" tc qdisc del dev "$PEER_PEER_LINK" root 2>/dev/null || true
    tc qdisc del dev "$PEER_DESK_LINK" root 2>/dev/null || true
    return 0
  fi
  ip netns exec "$PEER_NS" tc qdisc replace dev "$PEER_PEER_LINK" root tbf rate "$1" burst 32kbit latency 200ms &&
    tc qdisc replace dev "$PEER_DESK_LINK" root tbf rate "$1" burst 32kbit latency 200ms
}

peer_stop() {
  if [ -n "$PEER_PID" ]; then
    end_process "$PEER_PID"
    PEER_PID=""
  fi
  if [ -n "$PEER_FD" ]; then
    exec {PEER_FD}>&-
    PEER_FD=""
  fi
  if [ -n "$PEER_NS" ]; then
    ip netns del "$PEER_NS" 2>/dev/null || true
    PEER_NS=""
  fi
}
