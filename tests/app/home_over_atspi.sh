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
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  | /' "$work/program.log" | tail -n 30 >&2
  exit 1
}

# A port of its own: other tests run their programs beside this one.
support="$work/home/.local/share/pelmora"
mkdir -p "$support"
cp -R "$profile/." "$support/"
/usr/bin/python3 - "$support/preferences.json" <<'PY'
import json, socket, sys
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
store = json.load(open(sys.argv[1], encoding="utf-8"))
store["port"] = port
json.dump(store, open(sys.argv[1], "w", encoding="utf-8"))
PY

HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  LANG=C.UTF-8 "$program" >"$work/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -q '\[Init\] Start-up done' "$work/program.log" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before start-up was done"
  sleep 0.1
done
grep -q '\[Init\] Start-up done' "$work/program.log" || fail "no start-up within 120 s"

showing() { "${driver[@]}" --pid "$pid" names --showing; }
names="$(showing)"
for wanted in Inbox Send Devices Settings About "Quick Options"; do
  grep -qF "$wanted" <<<"$names" || fail "no control named '$wanted' in: $names"
done
# The floating button is the send tab's until another tab is chosen.
! grep -qF "Add device" <<<"$names" || fail "the devices tab's button shows on the send tab: $names"

"${driver[@]}" --pid "$pid" press Devices || fail "could not press Devices"
for _ in $(seq 1 50); do
  grep -qF "Add device" <<<"$(showing)" && break
  sleep 0.2
done
names="$(showing)"
grep -qF "Add device" <<<"$names" || fail "the devices tab did not come forward: $names"
! grep -qF "Quick Options" <<<"$names" || fail "the send tab's button still shows: $names"
echo "home page driven over AT-SPI"
