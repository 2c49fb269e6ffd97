#!/usr/bin/env bash
# The real program in an X session of its own, driven over AT-SPI from its first start:
# a language chosen on the welcome screen relabels the tray menu; on the information
# tab a declined reset leaves the store byte for byte, a confirmed one empties it and
# deletes the inbox and the keyring's private key while the program keeps serving; the
# next start begins afresh, with the welcome and a new identity. That start has "-v":
# the information tab names it, shows no address (loopback only) and copies exactly
# what it shows; the log tab copies its lines. Run by CTest: reset_over_atspi.sh
# <tools/lib> <pelmora> <profile> <tray host>.
# Tall enough for the information tab whole, further down.
DEVICE_SCREEN=1920x1200
source "$(dirname "${BASH_SOURCE[0]}")/this_device.sh" "$@"
tray_program="${TEST_ARGS[0]}"

# The tray host answers each command with one line.
helper_start tray "$tray_program"
tray_labels_are() { [ "$(helper_ask tray labels)" = "labels $1" ]; }

store="$PROGRAM_SUPPORT/preferences.json"

# The fingerprint the program's info route answers over HTTPS, on the port it serves.
served_fingerprint() {
  local port
  port="$(sed -n 's/.*Server started\. (Port: \([0-9]*\),.*/\1/p' "$PROGRAM_LOG" | tail -n 1)"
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
keyring_entry() { secret-tool lookup server pelmora user "identity-key:$PROGRAM_SUPPORT" >/dev/null 2>&1; }
press() { drive --timeout 20 press "$@" || fail "could not press $*"; }
# The buttons of a name, not the labels.
button_shows() { wait_for_name "$1" 10 --role "push button"; }
button_gone() { wait_for_name_gone "$1" 10 --role "push button"; }

# --- first start: the welcome, and the tray following its language choice ---------------
# A first start: no schema version, so no flag either.
program_start --unset welcome_completed --unset version
button_shows Next || fail "no welcome at the first start: $(showing_names)"
wait_until 200 tray_labels_are "Show Pelmora|Quit" || fail "tray menu at the start: $(helper_ask tray labels)"

press Language
press Deutsch
button_shows Weiter || fail "the welcome did not turn German: $(showing_names)"
german="$(helper_ask tray labels)"
[ "$german" != "labels Show Pelmora|Quit" ] && [ "$german" != "labels " ] ||
  fail "the tray menu did not follow the language: $german"
press Sprache
press English
button_shows Next || fail "the welcome did not turn English again: $(showing_names)"
wait_until 200 tray_labels_are "Show Pelmora|Quit" || fail "the tray menu stayed: $(helper_ask tray labels)"

press Close
wait_until 200 grep -q '"welcome_completed": true' "$store" || fail "closing the welcome stored no flag"
first="$(served_fingerprint)" || fail "the info route did not answer"
keyring_entry || fail "no private key in the keyring after the first start"
mkdir -p "$PROGRAM_SUPPORT/Inbox/photos"
echo received >"$PROGRAM_SUPPORT/Inbox/photos/one.txt"

# --- the reset, declined and then confirmed ------------------------------------------------
press Settings
press "Network log & info"
# A screen reader's default action on the tab switches to it.
press "System info" --role "page tab"
# Its first row (its buttons may be scrolled out of view).
wait_for_name "Device name" 10 --role label || fail "the information tab did not open: $(showing_names)"
# The store settles once the page is open; only the dialog's answer may change it.
sleep 1
cp "$store" "$WORK/before.json"
press Reset
button_shows Confirm || fail "no confirmation for the reset: $(showing_names)"
press Cancel
button_gone Confirm || fail "the confirmation stayed after Cancel"
cmp -s "$store" "$WORK/before.json" || fail "a declined reset changed the store"
[ -f "$PROGRAM_SUPPORT/Inbox/photos/one.txt" ] || fail "a declined reset deleted the inbox"
keyring_entry || fail "a declined reset deleted the private key"

press Reset
button_shows Confirm || fail "no confirmation for the second reset: $(showing_names)"
press Confirm
wait_until 100 test ! -e "$PROGRAM_SUPPORT/Inbox" || fail "a confirmed reset kept the inbox"
wait_until 100 sh -c "! grep -q alias '$store'" || fail "a confirmed reset kept the store: $(cat "$store")"
keyring_entry && fail "a confirmed reset kept the private key in the keyring"
[ "$(served_fingerprint)" = "$first" ] || fail "the program stopped serving its identity after the reset"
kill -0 "$PROGRAM_PID" || fail "the program ended after the reset"
program_stop

# --- the next start: a fresh store ----------------------------------------------------------
grep -q welcome_completed "$store" && fail "the store kept the welcome flag: $(cat "$store")"
program_start --again -- -v
button_shows Next || fail "no welcome after the reset: $(showing_names)"
second="$(served_fingerprint)" || fail "the info route did not answer after the restart"
[ -n "$second" ] && [ "$second" != "$first" ] || fail "the identity outlived the reset: $second"
keyring_entry || fail "the new identity's key is not in the keyring"

# --- "-v": the information and the log as shown and as copied --------------------------------
press Close
button_gone Next || fail "the welcome stayed after Close: $(showing_names)"
press Settings
press "Network log & info"
# The log's entries are the process log's "[Network]" lines, each with its time.
two_log_entries() { [ "$(grep -c '\[Network\] ' "$PROGRAM_LOG")" -ge 2 ]; }
wait_until 100 two_log_entries || fail "fewer than two log entries"
press Copy
# A clipboard owner that does not answer would hold xclip for ever.
clipboard() { timeout -k 2 10 xclip -o -selection clipboard >"$WORK/$1" || fail "the clipboard could not be read"; }
clipboard log.txt
/usr/bin/python3 - "$WORK/log.txt" "$PROGRAM_LOG" <<'PY' || fail "the log copy differs from the log"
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
window="$(program_window)"
[ -n "$window" ] || fail "no window shown"
xdo windowsize --sync "$window" 1920 1200 || fail "the window did not grow"
press "System info" --role "page tab"
button_shows Reset || fail "the information tab did not show whole: $(showing_names)"
press Copy
clipboard info.txt
# Every label: the lower rows are scrolled out of view.
drive names --role label --json >"$WORK/shown.json" || fail "no names from the page"
/usr/bin/python3 - "$WORK/info.txt" "$WORK/shown.json" "$(readlink -f "$TD_PROGRAM")" <<'PY' || fail "the information copy is not what the tab shows"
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
program_stop
echo "reset over AT-SPI: declined kept the store, confirmed emptied it; a fresh start followed"
