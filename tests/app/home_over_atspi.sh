#!/usr/bin/env bash
# The real program in an X session of its own, driven as a screen reader drives it:
# the home page's destinations and floating button are found by name, and pressing
# "Devices" selects that tab; with its port taken, the error shows and the rail offers
# to restart the server. Run by CTest: home_over_atspi.sh <tools/lib> <pelmora> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/this_device.sh" "$@"

program_start
# Every destination and the send tab's button, once the page is built.
names=""
home_built() {
  local wanted
  names="$(showing_names)"
  for wanted in Inbox Send Devices Settings About "Quick Options"; do
    grep -qF "$wanted" <<<"$names" || return 1
  done
}
wait_until 300 home_built || fail "not every destination and the send tab's button show: $names"
# The floating button is the send tab's until another tab is chosen.
! grep -qF "Add device" <<<"$names" || fail "the devices tab's button shows on the send tab: $names"

drive press Devices || fail "could not press Devices"
wait_for_name "Add device" || fail "the devices tab did not come forward: $(showing_names)"
names="$(showing_names)"
! grep -qF "Quick Options" <<<"$names" || fail "the send tab's button still shows: $names"
program_stop

# A port held by another process: it says "ready PORT" once it listens, and listens
# until the test ends.
helper_start port-holder /usr/bin/python3 -c '
import socket, sys
s = socket.socket(); s.bind(("0.0.0.0", 0)); s.listen()
print("ready", s.getsockname()[1], flush=True)
sys.stdin.read()'
taken="$(sed -n 's/^ready //p' "$WORK/port-holder.out")"
program_start --set "port=$taken"
wait_for_name "Restart Server" || fail "no restart entry while the port is taken: $(showing_names)"
# The error's snack bar, with its close button.
names="$(showing_names)"
grep -qxF "$(printf 'push button\tClose')" <<<"$names" || fail "no error shown: $names"
program_stop
echo "home page driven over AT-SPI"
