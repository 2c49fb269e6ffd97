# shellcheck shell=bash
# This device, for the tests that drive the real program: the program under an X session
# (tools/lib/display_session.sh: Xvfb, openbox, an AT-SPI bus), driven over AT-SPI by
# accessible names, in namespaces with buses, avahi-daemon and a keyring made for the
# test (tools/lib/isolated_test.sh). A test script starts with
#
#   source "$(dirname "${BASH_SOURCE[0]}")/this_device.sh" "$@"
#
# and CTest runs it as: bash SCRIPT <tools/lib> <pelmora> <profile> [ARGS...] (inside
# tools/test's namespaces), beside any other test.
# tests/app/two_devices.sh adds a second device on top. The first pass makes this
# device's namespaces and runs the script again in them, under display_session.sh on a
# 1280x800 screen (DEVICE_SCREEN=WxH, set before the sourcing, names another); the
# sourcing returns only there, with ARGS in the array TEST_ARGS. Then:
#
#   program_start [--locale TAG] [--profile DIR] [--set KEY=JSON]... [--unset KEY]...
#                 [--again] [-- PROGRAM_ARGS...]
#                             the program over a fresh copy of the profile (default: the
#                             one CTest named) with those stored values changed, or with
#                             --again over the home the last start left, up to its
#                             start-up; sets PROGRAM_PID, PROGRAM_FINGERPRINT,
#                             PROGRAM_LOG, PROGRAM_SUPPORT (its support folder) and
#                             PROGRAM_HOME
#   program_wait_end HOW [S]  until the program ends (default 30 s), else fails naming
#                             HOW; sets PROGRAM_EXIT to its exit code
#   program_stop              SIGTERM, and a clean exit expected
#   program_window            the program's main window's X id (empty when none shows)
#   drive, wait_for_name, wait_for_name_gone, showing_names, pick_files
#                             the steps on the program's window (tools/lib/drive.sh)
#   td_shows NAME, td_hidden NAME  whether one of that name shows now, or none
#   stored KEY                the program's stored value of KEY as JSON (jq-free)
#   wait_until TENTHS CMD...  until CMD succeeds, at most TENTHS tenths of a second (CMD
#                             runs anew each time: wrap a "$(...)" in a function)
#   xdo ARGS...               xdotool, bounded: its --sync waits for ever otherwise
#   helper_start NAME CMD...  a helper process (a desktop service's fake) reading lines
#                             from a pipe held open here, ready once it prints "ready"
#                             (a first line "ready ..." may carry what it says); its
#                             output is WORK/NAME.out, its process HELPER_PID[NAME]
#   helper_ask NAME LINE      sends LINE and prints the helper's next line of answer
#   on_exit CMD               runs CMD when the test ends (the last one given first)
#   show_on_fail LABEL FILE [LINES]  fail shows that file's tail too (default 20 lines)
#   fail MESSAGE              ends the test, with the tails of the program's log and of
#                             the files given to show_on_fail
#   WORK                      a folder of the test's own, removed at the end
#
# Everything started here ends with the test.
set -euo pipefail

if [ "${THIS_DEVICE_STAGE:-}" != inside ]; then
  export THIS_DEVICE_STAGE=inside
  # Namespaces and buses of this device's own: the X server's abstract socket, the
  # program's port and multicast route, the names on its buses touch no other test.
  exec bash "$1/isolated_test.sh" \
    bash "$1/display_session.sh" --screen "${DEVICE_SCREEN:-1280x800}" --wm -- bash "$0" "$@"
fi
unset THIS_DEVICE_STAGE

TD_LIB="$1"
TD_PROGRAM="$2"
shift 2
# shellcheck source=../../tools/lib/processes.sh
source "$TD_LIB/processes.sh"
# shellcheck source=../../tools/lib/drive.sh
source "$TD_LIB/drive.sh"
# two_devices.sh names the second device's program before the profile.
if [ "${TD_PEER_ARGUMENT:-}" = yes ]; then
  TD_PEER_PROGRAM="$1"
  shift
fi
TD_PROFILE="$1"
shift
TEST_ARGS=("$@")

WORK="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-device.XXXXXX")"
PROGRAM_PID="" PROGRAM_FINGERPRINT="" PROGRAM_EXIT="" PROGRAM_HOME="$WORK/home"
PROGRAM_SUPPORT="$PROGRAM_HOME/.local/share/pelmora" PROGRAM_LOG="$WORK/program.log"
TD_ON_EXIT=() TD_FAIL_TAILS=() TD_HELPERS=()
declare -A HELPER_PID=() TD_HELPER_FD=()

td_cleanup() {
  local rc=$? i
  trap - EXIT INT TERM
  [ -z "$PROGRAM_PID" ] || end_process "$PROGRAM_PID"
  for ((i = ${#TD_ON_EXIT[@]} - 1; i >= 0; i--)); do
    "${TD_ON_EXIT[i]}" || true
  done
  for ((i = ${#TD_HELPERS[@]} - 1; i >= 0; i--)); do
    end_process "${TD_HELPERS[i]}"
  done
  rm -rf "$WORK"
  exit "$rc"
}
trap td_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

on_exit() { TD_ON_EXIT+=("$1"); }
show_on_fail() { TD_FAIL_TAILS+=("$1" "$2" "${3:-20}"); }

fail() {
  local i
  echo "FAIL: $*" >&2
  [ -f "$PROGRAM_LOG" ] && sed 's/^/  program | /' "$PROGRAM_LOG" | tail -n 40 >&2
  for ((i = 0; i < ${#TD_FAIL_TAILS[@]}; i += 3)); do
    [ -f "${TD_FAIL_TAILS[i + 1]}" ] &&
      sed "s/^/  ${TD_FAIL_TAILS[i]} | /" "${TD_FAIL_TAILS[i + 1]}" | tail -n "${TD_FAIL_TAILS[i + 2]}" >&2
  done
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

xdo() { timeout -k 5 30 xdotool "$@"; }

helper_start() {
  local name="$1" fd
  shift
  mkfifo "$WORK/$name.in"
  "$@" <"$WORK/$name.in" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  HELPER_PID[$name]=$!
  TD_HELPERS+=($!)
  exec {fd}>"$WORK/$name.in"
  TD_HELPER_FD[$name]=$fd
  wait_until 100 grep -qE '^ready( |$)' "$WORK/$name.out" || fail "$name did not start: $(cat "$WORK/$name.err")"
}

td_lines_beyond() { [ "$(wc -l <"$1")" -gt "$2" ]; }
helper_ask() {
  local name="$1" lines
  lines="$(wc -l <"$WORK/$name.out")"
  printf '%s\n' "$2" >&"${TD_HELPER_FD[$name]}"
  wait_until 200 td_lines_beyond "$WORK/$name.out" "$lines" || fail "$name did not answer '$2'"
  sed -n "$((lines + 1))p" "$WORK/$name.out"
}

td_started() {
  grep -q '\[Init\] Start-up done' "$PROGRAM_LOG" && return 0
  kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended before its start-up was done"
  return 1
}

program_start() {
  local profile="$TD_PROFILE" again=no edits=() locale=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --locale)
        edits+=(set locale "\"$2\"")
        locale="$2"
        ;;
      --profile) profile="$2" ;;
      --set) edits+=(set "${2%%=*}" "${2#*=}") ;;
      --unset) edits+=(unset "$2" "") ;;
      --again)
        again=yes
        shift
        continue
        ;;
      --)
        shift
        break
        ;;
      *) fail "program_start: unknown option $1" ;;
    esac
    shift 2
  done
  # The language whose names the steps look for; the committed profiles store English.
  if [ -n "$locale" ]; then
    PROGRAM_LOCALE="$locale"
  elif [ "$again" = no ]; then
    PROGRAM_LOCALE=en
  fi
  if [ "$again" = no ]; then
    rm -rf "$PROGRAM_HOME"
    mkdir -p "$PROGRAM_SUPPORT" "$PROGRAM_HOME/.config" "$PROGRAM_HOME/.cache" "$PROGRAM_HOME/.local/state"
    cp -R "$profile/." "$PROGRAM_SUPPORT/"
  fi
  rm -f "$PROGRAM_LOG"
  if [ "${#edits[@]}" -gt 0 ]; then
    /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "${edits[@]}" <<'PY' || fail "program_start: could not change the store"
import json, os, sys
path, edits = sys.argv[1], sys.argv[2:]
store = json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}
for i in range(0, len(edits), 3):
    action, key, value = edits[i:i + 3]
    if action == "set":
        store[key] = json.loads(value)
    else:
        store.pop(key, None)
json.dump(store, open(path, "w", encoding="utf-8"), ensure_ascii=False)
PY
  fi
  # The stored language decides; the environment's stays neutral.
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
    HOME="$PROGRAM_HOME" XDG_CONFIG_HOME="$PROGRAM_HOME/.config" XDG_DATA_HOME="$PROGRAM_HOME/.local/share" \
    XDG_CACHE_HOME="$PROGRAM_HOME/.cache" XDG_STATE_HOME="$PROGRAM_HOME/.local/state" \
    "$TD_PROGRAM" "$@" >"$PROGRAM_LOG" 2>&1 &
  PROGRAM_PID=$!
  wait_until 1200 td_started || fail "no start-up within 120 s"
  PROGRAM_FINGERPRINT="$(sed -n 's/.*\[Init\] Device fingerprint: \([^,]*\),.*/\1/p' "$PROGRAM_LOG")"
  [ -n "$PROGRAM_FINGERPRINT" ] || fail "the program named no fingerprint"
}

td_ended() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }
program_wait_end() {
  local seconds="${2:-30}"
  wait_until $((seconds * 10)) td_ended || fail "$1: the program did not end within $seconds s"
  PROGRAM_EXIT=0
  wait "$PROGRAM_PID" || PROGRAM_EXIT=$?
  PROGRAM_PID=""
}

program_stop() {
  kill -TERM "$PROGRAM_PID"
  program_wait_end SIGTERM
  [ "$PROGRAM_EXIT" -eq 0 ] || fail "the program ended with exit code $PROGRAM_EXIT on SIGTERM"
}

program_window() { xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Pelmora$' 2>/dev/null | head -n 1 || true; }

td_shows() { showing_names | cut -f2 | grep -qxF -- "$1"; }
td_hidden() { ! td_shows "$1"; }

stored() {
  /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" "$1" <<'PY'
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps(store.get(sys.argv[2])))
PY
}
