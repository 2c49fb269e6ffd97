#!/usr/bin/env bash
# The real program in an X session of its own, driven as a screen reader drives it:
# the home page's destinations and floating button are found by name, and pressing
# "Devices" selects that tab. Run by CTest through tools/lib/display_session.sh.
set -euo pipefail

program="$1"
lib="$2"
profile="$3"
driver=(/usr/bin/python3 "$lib/atspi_driver.py")

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-atspi.XXXXXX")"
pid=""
holder=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  | /' "$work/program.log" | tail -n 30 >&2
  exit 1
}

# Starts the program over a fresh copy of the profile whose store names port $1.
start_program() {
  rm -rf "$work/home"
  local support="$work/home/.local/share/pelmora"
  mkdir -p "$support"
  cp -R "$profile/." "$support/"
  /usr/bin/python3 - "$support/preferences.json" "$1" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
store["port"] = int(sys.argv[2])
json.dump(store, open(sys.argv[1], "w", encoding="utf-8"))
PY
  HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
    LANG=C.UTF-8 "$program" >"$work/program.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do
    grep -q '\[Init\] Start-up done' "$work/program.log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before start-up was done"
    sleep 0.1
  done
  fail "no start-up within 120 s"
}
stop_program() {
  kill "$pid"
  wait "$pid" || fail "the program did not end cleanly on SIGTERM"
  pid=""
}

# A port of its own: other tests run their programs beside this one.
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_program "$(free_port)"

# The tree can read empty for a moment while a tab's page is built; ask again then.
showing() {
  local names="" _
  for _ in 1 2 3 4 5; do
    names="$("${driver[@]}" --pid "$pid" names --showing 2>/dev/null)" || true
    [ -n "$names" ] && break
    sleep 0.5
  done
  printf '%s\n' "$names"
}
names="$(showing)"
for wanted in Inbox Send Devices Settings About "Quick Options"; do
  grep -qF "$wanted" <<<"$names" || fail "no control named '$wanted' in: $names"
done
# The floating button is the send tab's until another tab is chosen.
! grep -qF "Add device" <<<"$names" || fail "the devices tab's button shows on the send tab: $names"

"${driver[@]}" --pid "$pid" press Devices || fail "could not press Devices"
for _ in $(seq 1 150); do
  grep -qF "Add device" <<<"$(showing)" && break
  sleep 0.2
done
names="$(showing)"
grep -qF "Add device" <<<"$names" || fail "the devices tab did not come forward: $names"
! grep -qF "Quick Options" <<<"$names" || fail "the send tab's button still shows: $names"
stop_program

# The port is taken: the error shows, and the rail offers to restart the server.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("0.0.0.0", 0)); s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/taken-port" 2>/dev/null </dev/null &
holder=$!
for _ in $(seq 1 100); do [ -s "$work/taken-port" ] && break; sleep 0.1; done
start_program "$(cat "$work/taken-port")"
names=""
for _ in $(seq 1 150); do
  names="$(showing)"
  grep -qF "Restart Server" <<<"$names" && break
  sleep 0.2
done
grep -qF "Restart Server" <<<"$names" || fail "no restart entry while the port is taken: $names"
# The error's snack bar, with its close button.
grep -qxF "$(printf 'push button\tClose')" <<<"$names" || fail "no error shown: $names"
stop_program
echo "home page driven over AT-SPI"
