# shellcheck shell=bash
# Steps on the real program's window over AT-SPI (atspi_driver.py), as a screen reader
# takes them; shared by the tests that drive the program (tests/app/this_device.sh) and
# the shots (shot.sh). The sourcing script sets PROGRAM_PID once the program runs, and
# PROGRAM_LOCALE when it speaks another language than English. A step that fails says
# why on stderr and returns 1.
#
#   drive [--timeout S] VERB ARGS...   the driver on the program, waiting at most S
#                                      seconds (default 10) for a name
#   wait_for_name NAME [S] [--role ROLE]       until one of that name shows (default 30 s)
#   wait_for_name_gone NAME [S] [--role ROLE]  until none of that name shows (default 30 s)
#   showing_names                      the showing accessibles, "role<TAB>name" a line,
#                                      without the isolate marks around peer texts
#   pick_files PATH...                 chooses the files in the program's own file dialog,
#                                      opened by its add-files control

DRIVE_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Beyond its own wait for a name, the time one call may take: its look through the tree
# checks the clock only between two rounds. The bound is for a bus or a program that
# stopped answering, which would hold every look up for as long as the test may run.
DRIVE_GRACE_SECONDS=80

drive() {
  local seconds=10 code=0
  if [ "${1:-}" = --timeout ]; then
    seconds="$2"
    shift 2
  fi
  timeout -k 5 "$((seconds + DRIVE_GRACE_SECONDS))" \
    /usr/bin/python3 "$DRIVE_LIB/atspi_driver.py" --pid "$PROGRAM_PID" --timeout "$seconds" "$@" || code=$?
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "the AT-SPI driver gave no answer within $((seconds + DRIVE_GRACE_SECONDS)) s: $*" >&2
  fi
  return "$code"
}

wait_for_name() {
  local name="$1" seconds="${2:-30}"
  shift $(($# < 2 ? $# : 2))
  drive --timeout "$seconds" wait "$name" "$@" >/dev/null
}

wait_for_name_gone() {
  local name="$1" seconds="${2:-30}"
  shift $(($# < 2 ? $# : 2))
  drive --timeout "$seconds" wait "$name" --gone "$@" >/dev/null
}

# The tree can read empty for a moment while a page is built; ask again then (not when
# the driver did not answer at all). Peer texts come inside directional isolates, which
# a reader does not show: they go too.
DRIVE_ISOLATES="s/$(printf '\xe2\x81\xa6')//g;s/$(printf '\xe2\x81\xa7')//g;s/$(printf '\xe2\x81\xa8')//g;s/$(printf '\xe2\x81\xa9')//g"
showing_names() {
  local names="" _ code errors
  errors="$(mktemp)"
  for _ in 1 2 3 4 5; do
    code=0
    names="$(drive names --showing 2>"$errors")" || code=$?
    if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
      tail -n 1 "$errors" >&2
      break
    fi
    [ -n "$names" ] && break
    sleep 0.3
  done
  rm -f "$errors"
  sed "$DRIVE_ISOLATES" <<<"$names"
}

# The add-files control's name in the program's language.
drive_add_files_label() {
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))["addFilesLabel"])' \
    "$DRIVE_LIB/../../assets/i18n/${PROGRAM_LOCALE:-en}.json"
}

pick_files() {
  local quoted="" file label
  # The dialog's field takes several names, each quoted.
  for file in "$@"; do quoted+="\"$file\" "; done
  label="$(drive_add_files_label)" || return 1
  drive press "$label" || {
    echo "pick_files: no add-files control '$label'" >&2
    return 1
  }
  drive --timeout 20 type "File name:" "$quoted" --role text || {
    echo "pick_files: the file dialog showed no 'File name:' field" >&2
    return 1
  }
  drive press Open --role "push button" || {
    echo "pick_files: could not press the file dialog's Open" >&2
    return 1
  }
  wait_for_name_gone "File name:" 10 || {
    echo "pick_files: the file dialog stayed open" >&2
    return 1
  }
}
