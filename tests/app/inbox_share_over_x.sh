#!/usr/bin/env bash
# The real program in an X session of its own, over the seeded inbox: Share from an
# entry's menu and from the selection bar puts the files on the X clipboard as files,
# read back by another X client as a file manager would read them. Run by CTest:
# inbox_share_over_x.sh <tools/lib> <pelmora> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/this_device.sh" "$@"

program_start --set grid_view=false

# The hidden selection bar has a Share of its own: a role tells the two apart.
press() { drive --timeout 30 press "$@" || fail "could not press '$*'"; }
url_of() { /usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$PROGRAM_SUPPORT/Inbox/$1"; }
# The clipboard as another client reads it: the lines of one format, without CRs. A
# clipboard owner that does not answer would hold xclip for ever.
got=""
clipboard_holds() {
  got="$(timeout -k 2 10 xclip -o -selection clipboard -t "$1" 2>/dev/null | tr -d '\r' | sed '/^$/d')" || true
  [ "$got" = "$2" ]
}
expect_clipboard() { wait_until 50 clipboard_holds "$1" "$2" || fail "the clipboard's $1 holds '$got', not '$2'"; }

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
expect_clipboard UTF8_STRING "$(printf '%s\n%s' "$PROGRAM_SUPPORT/Inbox/song.mp3" "$PROGRAM_SUPPORT/Inbox/holiday.jpg")"
echo "shares read back from the X clipboard"
