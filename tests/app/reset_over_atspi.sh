#!/usr/bin/env bash
# The real program in an X session of its own, driven over AT-SPI from its first start:
# a language chosen on the welcome screen relabels the tray menu; on the information
# tab a declined reset leaves the store byte for byte, a confirmed one empties it and
# deletes the inbox and the keyring's private key while the program keeps serving; the
# next start begins afresh, with the welcome and a new identity. That start has "-v":
# the information tab names it, shows no address (loopback only) and copies exactly
# what it shows; the log tab copies its lines. Run by CTest through
# tools/lib/display_session.sh as: reset_over_atspi.sh <pelmora> <tools/lib> <tray host>
# <profile>.
set -euo pipefail

program="$1"
lib="$2"
tray_program="$3"
profile="$4"
driver=(/usr/bin/python3 "$lib/atspi_driver.py")

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-reset.XXXXXX")"
pid=""
tray=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$tray" ]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  | /' "$work/program.log" 2>/dev/null | tail -n 30 >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
  local tenths="$1" _
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The tray host reads commands from a FIFO held open here and answers one line each.
mkfifo "$work/tray.in"
"$tray_program" <"$work/tray.in" >"$work/tray.out" 2>"$work/tray.err" &
tray=$!
exec {tray_fd}>"$work/tray.in"
wait_until 100 grep -qx ready "$work/tray.out" || fail "the tray host did not start: $(cat "$work/tray.err")"
ask_tray() {
  local lines
  lines="$(wc -l <"$work/tray.out")"
  printf '%s\n' "$1" >&"$tray_fd"
  wait_until 200 test "$(wc -l <"$work/tray.out")" -gt "$lines" || fail "the tray host did not answer '$1'"
  sed -n "$((lines + 1))p" "$work/tray.out"
}
tray_labels_are() { [ "$(ask_tray labels)" = "labels $1" ]; }

home="$work/home"
support="$home/.local/share/pelmora"
store="$support/preferences.json"
# Another test's program may be on the default port: every start names a free one.
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
store_port() {
  port="$(free_port)"
  /usr/bin/python3 - "$store" "$port" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
store["port"] = int(sys.argv[2])
json.dump(store, open(sys.argv[1], "w", encoding="utf-8"))
PY
}

start_program() {
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    LANG=C.UTF-8 "$program" "$@" >"$work/program.log" 2>&1 &
  pid=$!
  wait_until 1200 grep -q '\[Init\] Start-up done' "$work/program.log" || fail "no start-up within 120 s"
}
stop_program() {
  kill "$pid"
  wait "$pid" || fail "the program did not end cleanly on SIGTERM"
  pid=""
}

# The fingerprint the program's info route answers over HTTPS.
served_fingerprint() {
  /usr/bin/python3 - "$port" <<'PY'
import json, ssl, sys, urllib.request
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
url = "https://127.0.0.1:%s/darova/tarvel/info" % sys.argv[1]
print(json.load(urllib.request.urlopen(url, context=context, timeout=10))["fingerprint"])
PY
}
# The private key's entry in the session's keyring, one per support folder. Its exit
# code alone answers: "search | grep -q" fails now and then under pipefail, when grep
# leaves before secret-tool has written everything.
keyring_entry() { secret-tool lookup server pelmora user "identity-key:$support" >/dev/null 2>&1; }
showing() { "${driver[@]}" --pid "$pid" names --showing 2>/dev/null || true; }
press() { "${driver[@]}" --pid "$pid" --timeout 20 press "$@" || fail "could not press $*"; }
# A showing button of exactly that name.
button_shown() { grep -qxF "$(printf 'push button\t%s' "$1")" <<<"$(showing)"; }
# The information tab's first row is showing (its buttons may be scrolled out of view).
info_shown() { grep -qxF "$(printf 'label\tDevice name')" <<<"$(showing)"; }

# --- first start: the welcome, and the tray following its language choice ---------------
mkdir -p "$support"
/usr/bin/python3 - "$profile/preferences.json" "$store" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
# A first start: no schema version, so no flag either.
store.pop("welcome_completed", None)
store.pop("version", None)
json.dump(store, open(sys.argv[2], "w", encoding="utf-8"))
PY
store_port
start_program
wait_until 100 button_shown Next || fail "no welcome at the first start: $(showing)"
wait_until 200 tray_labels_are "Show Pelmora|Quit" || fail "tray menu at the start: $(ask_tray labels)"

press Language
press Deutsch
wait_until 100 button_shown Weiter || fail "the welcome did not turn German: $(showing)"
german="$(ask_tray labels)"
[ "$german" != "labels Show Pelmora|Quit" ] && [ "$german" != "labels " ] ||
  fail "the tray menu did not follow the language: $german"
press Sprache
press English
wait_until 100 button_shown Next || fail "the welcome did not turn English again: $(showing)"
wait_until 200 tray_labels_are "Show Pelmora|Quit" || fail "the tray menu stayed: $(ask_tray labels)"

press Close
wait_until 200 grep -q '"welcome_completed": true' "$store" || fail "closing the welcome stored no flag"
first="$(served_fingerprint)" || fail "the info route did not answer"
keyring_entry || fail "no private key in the keyring after the first start"
mkdir -p "$support/Inbox/photos"
echo received >"$support/Inbox/photos/one.txt"

# --- the reset, declined and then confirmed ------------------------------------------------
press Settings
press "Network log & info"
# A screen reader's default action on the tab switches to it.
press "System info" --role "page tab"
wait_until 100 info_shown || fail "the information tab did not open: $(showing)"
# The store settles once the page is open; only the dialog's answer may change it.
sleep 1
cp "$store" "$work/before.json"
press Reset
wait_until 100 button_shown Confirm || fail "no confirmation for the reset: $(showing)"
press Cancel
wait_until 100 eval '! button_shown Confirm' || fail "the confirmation stayed after Cancel"
cmp -s "$store" "$work/before.json" || fail "a declined reset changed the store"
[ -f "$support/Inbox/photos/one.txt" ] || fail "a declined reset deleted the inbox"
keyring_entry || fail "a declined reset deleted the private key"

press Reset
wait_until 100 button_shown Confirm || fail "no confirmation for the second reset: $(showing)"
press Confirm
wait_until 100 test ! -e "$support/Inbox" || fail "a confirmed reset kept the inbox"
wait_until 100 sh -c "! grep -q alias '$store'" || fail "a confirmed reset kept the store: $(cat "$store")"
keyring_entry && fail "a confirmed reset kept the private key in the keyring"
[ "$(served_fingerprint)" = "$first" ] || fail "the program stopped serving its identity after the reset"
kill -0 "$pid" || fail "the program ended after the reset"
stop_program

# --- the next start: a fresh store ----------------------------------------------------------
grep -q welcome_completed "$store" && fail "the store kept the welcome flag: $(cat "$store")"
store_port
start_program -v
wait_until 100 button_shown Next || fail "no welcome after the reset: $(showing)"
second="$(served_fingerprint)" || fail "the info route did not answer after the restart"
[ -n "$second" ] && [ "$second" != "$first" ] || fail "the identity outlived the reset: $second"
keyring_entry || fail "the new identity's key is not in the keyring"

# --- "-v": the information and the log as shown and as copied --------------------------------
press Close
wait_until 100 eval '! button_shown Next' || fail "the welcome stayed after Close: $(showing)"
press Settings
press "Network log & info"
# The log's entries are the process log's "[Network]" lines, each with its time.
wait_until 100 test "$(grep -c '\[Network\] ' "$work/program.log")" -ge 2 || fail "fewer than two log entries"
press Copy
clipboard() { xclip -o -selection clipboard >"$work/$1"; }
clipboard log.txt
/usr/bin/python3 - "$work/log.txt" "$work/program.log" <<'PY' || fail "the log copy differs from the log"
import re, sys
copied = open(sys.argv[1], encoding="utf-8").read()
logged = [line.split("] [Network] ", 1)[1] for line in open(sys.argv[2], encoding="utf-8").read().splitlines()
          if "] [Network] " in line]
assert not copied.endswith("\n"), "a line break after the last line: %r" % copied[-40:]
lines = copied.split("\n")
assert len(lines) >= 2, "fewer than two lines: %r" % copied
texts = []
for line in lines:
    match = re.fullmatch(r"\[\d\d:\d\d:\d\d\] (.+)", line)
    assert match, "a line without its time: %r" % line
    texts.append(match.group(1))
assert texts == logged[:len(texts)], "copied %r, logged %r" % (texts, logged)
PY

# Tall enough for the whole tab, so its own Copy shows and is the one pressed, not the
# hidden log tab's.
window="$(xdotool search --onlyvisible --pid "$pid" | head -n 1)"
xdotool windowsize --sync "$window" 1920 1200 || fail "the window did not grow"
press "System info" --role "page tab"
wait_until 100 button_shown Reset || fail "the information tab did not show whole: $(showing)"
press Copy
clipboard info.txt
# Every label: the lower rows are scrolled out of view.
"${driver[@]}" --pid "$pid" names --role label --json >"$work/shown.json" || fail "no names from the page"
/usr/bin/python3 - "$work/info.txt" "$work/shown.json" "$(readlink -f "$program")" <<'PY' || fail "the information copy is not what the tab shows"
import json, sys
copied = open(sys.argv[1], encoding="utf-8").read()
shown = [name for _, name in json.load(open(sys.argv[2], encoding="utf-8"))]
executable = sys.argv[3]
# The tab's labels and values in order, from its first row on: eight rows.
first = next(i for i in range(len(shown) - 2) if shown[i] == "Device name" and shown[i + 2] == "IP")
rows = dict(zip(shown[first:first + 16:2], shown[first + 1:first + 16:2]))
assert rows["IP"] == "-", "the address row with loopback only: %r" % rows["IP"]
assert rows["Command line"] == executable + " -v", "the command-line row: %r" % rows["Command line"]
expected = "\n\n".join(label + "\n" + value for label, value in
                        zip(shown[first:first + 16:2], shown[first + 1:first + 16:2]))
assert copied == expected, "copied %r\nshown %r" % (copied, expected)
PY
stop_program
echo "reset over AT-SPI: declined kept the store, confirmed emptied it; a fresh start followed"
