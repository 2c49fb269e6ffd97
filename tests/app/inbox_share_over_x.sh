#!/usr/bin/env bash
# The real program in an X session of its own, over the seeded inbox: Share from an
# entry's menu and from the selection bar puts the files on the X clipboard as files,
# read back by another X client as a file manager would read them. Run by CTest
# through tools/lib/display_session.sh.
set -euo pipefail

program="$1"
lib="$2"
profile="$3"
driver=(/usr/bin/python3 "$lib/atspi_driver.py")

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-share.XXXXXX")"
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

support="$work/home/.local/share/pelmora"
mkdir -p "$support"
cp -R "$profile/." "$support/"
port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
/usr/bin/python3 - "$support/preferences.json" "$port" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
store["port"] = int(sys.argv[2])
store["grid_view"] = False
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

# The hidden selection bar has a Share of its own: a role tells the two apart.
press() { "${driver[@]}" --pid "$pid" --timeout 30 press "$@" || fail "could not press '$*'"; }
url_of() { /usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$support/Inbox/$1"; }
# The clipboard as another client reads it: the lines of one format, without CRs.
clipboard() { xclip -o -selection clipboard -t "$1" 2>/dev/null | tr -d '\r' | sed '/^$/d'; }
expect_clipboard() {
  local format="$1" wanted="$2" got=""
  for _ in $(seq 1 50); do
    got="$(clipboard "$format")" || true
    [ "$got" = "$wanted" ] && return 0
    sleep 0.1
  done
  fail "the clipboard's $format holds '$got', not '$wanted'"
}

press Inbox
press "Menu: notes.txt"
press Share --role "menu item"
expect_clipboard text/uri-list "$(url_of notes.txt)"
expect_clipboard x-special/gnome-copied-files "$(printf 'copy\n%s' "$(url_of notes.txt)")"

# The selection's share: the files in the order chosen, and the selection mode ends.
press Select
press "Select: song.mp3"
press "Select: holiday.jpg"
press Share --role "push button"
expect_clipboard text/uri-list "$(printf '%s\n%s' "$(url_of song.mp3)" "$(url_of holiday.jpg)")"
expect_clipboard UTF8_STRING "$(printf '%s\n%s' "$support/Inbox/song.mp3" "$support/Inbox/holiday.jpg")"
echo "shares read back from the X clipboard"
