#!/usr/bin/env bash
# Captures a window of the program as a PNG. Runs inside pelmora_isolated
# (tools/shot puts it there); starts its own X session (display_session.sh).
#
#   shot.sh --program PATH --size WxH [--locale TAG] [--profile DIR]
#           [--files PATH...] [--peer ALIAS --peer-program PATH [--peer-rate RATE] [--peer-inbox FILE]...]
#           [--act NAME | --wait NAME | --type NAME=TEXT | --peer-say LINE | --peer-wait ERE]...
#           [--timeout S] [--whole-screen] -o FILE
#
# The program starts over a copy of the profile (a support folder: its
# preferences.json and whatever else it holds; by default
# tests/ui/profiles/default), with TAG written as the stored language. Once it
# logs "Start-up done" on its "Init" logger, its window is placed at 0,0 and
# sized to WxH, each NAME is pressed over AT-SPI in order, and once two
# captures 250 ms apart are equal the last one is written to FILE.
#
# --files takes the paths up to the next option and picks them in the program's
# own file dialog before the acts: the add-files control, the dialog's "File
# name:" field, then "Open". A --wait among the acts waits (up to --timeout)
# until that accessible name shows. A --type among the acts puts TEXT into the
# text field of that accessible name, as typed.
#
# --whole-screen captures the whole WxH display instead, with a window manager,
# and leaves the window where and as large as the program put it: how a first
# start places its window.
#
# --peer starts a second device named ALIAS first: the program's engine without
# screens (PATH, tests/app/desk_peer) in a network namespace of its own, joined to
# the shot's by a veth pair that also carries multicast, so the program finds it
# nearby as it would on a LAN (tools/lib/desk_peer.sh). Among the acts, --peer-say
# sends it a command line (tests/app/desk_peer.cpp lists them), "{desk}" standing for
# the program's fingerprint, and --peer-wait waits (up to --timeout) until it printed a
# line matching ERE. --peer-rate limits the link each way (tc's units, such as
# 1mbit), so a transfer from or to it can be caught under way. Each --peer-inbox FILE
# is copied into its inbox once it is ready, as if received before.
set -euo pipefail

LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$LIB/../.." && pwd)"
# shellcheck source=desk_peer.sh
source "$LIB/desk_peer.sh"
# shellcheck source=drive.sh
source "$LIB/drive.sh"
PROFILES="$ROOT/tests/ui/profiles"

# Stable means two equal captures this far apart, tried at most this often.
SETTLE_INTERVAL=0.25
SETTLE_TRIES=20
# A capture or another call to the X server answers in well under this; one that does
# not would otherwise hold the shot for ever.
X_CALL_SECONDS=20
# The pointer rests this far outside the window, so nothing shows hover.
SCREEN_MARGIN=64

say() { printf 'shot: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

usage() {
  die "usage: shot --size WxH [--locale TAG] [--profile DIR] [--act NAME]... [--timeout S] [--whole-screen] -o FILE"
}

# The entries of a folder that end in a suffix, without it, on one line.
names_in() {
  local entry names=()
  for entry in "$1"/*"$2"; do
    entry="${entry##*/}"
    names+=("${entry%"$2"}")
  done
  printf '%s\n' "${names[*]}"
}

program="" size="" locale="" profile="$PROFILES/default" output="" timeout=60 peer="" peer_program="" peer_rate=""
acts=() files=() whole_screen=0
peer_inbox=()
parse_arguments() {
  while [ $# -gt 0 ]; do
    if [ "$1" = --whole-screen ]; then
      whole_screen=1
      shift
      continue
    fi
    [ $# -ge 2 ] || usage
    case "$1" in
      --program) program="$2" ;;
      --size) size="$2" ;;
      --locale) locale="$2" ;;
      --peer) peer="$2" ;;
      --peer-program) peer_program="$2" ;;
      --profile) profile="$2" ;;
      --act) acts+=("press" "$2") ;;
      --wait) acts+=("wait" "$2") ;;
      --peer-say) acts+=("peer-say" "$2") ;;
      --peer-wait) acts+=("peer-wait" "$2") ;;
      --peer-rate) peer_rate="$2" ;;
      --type)
        [[ "$2" == ?*=* ]] || die "--type wants NAME=TEXT; got '$2'"
        acts+=("type" "$2")
        ;;
      --peer-inbox) peer_inbox+=("$(realpath -- "$2")") ;;
      --files)
        shift
        while [ $# -gt 0 ] && [[ "$1" != --* ]] && [ "$1" != -o ]; do
          files+=("$(realpath -- "$1")")
          shift
        done
        continue
        ;;
      --timeout) timeout="$2" ;;
      -o) output="$2" ;;
      *) usage ;;
    esac
    shift 2
  done
  if [ -z "$program" ] || [ -z "$size" ] || [ -z "$output" ]; then usage; fi
  [ -x "$program" ] || die "no program at $program"
  [[ "$size" =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || die "--size wants WxH, such as 1280x800; got '$size'"
  width="${BASH_REMATCH[1]}" height="${BASH_REMATCH[2]}"
  [[ "$timeout" =~ ^[1-9][0-9]*$ ]] || die "--timeout wants whole seconds; got '$timeout'"
  # A bare name is one of the committed profiles.
  if [ ! -d "$profile" ] && [ -d "$PROFILES/$profile" ]; then profile="$PROFILES/$profile"; fi
  [ -d "$profile" ] || die "no profile folder $profile (committed ones: $(names_in "$PROFILES" ''))"
  if [ -n "$locale" ] && [ ! -f "$ROOT/assets/i18n/$locale.json" ]; then
    die "no language '$locale'; known: $(names_in "$ROOT/assets/i18n" .json)"
  fi
  output="$(realpath -m -- "$output")"
  profile="$(realpath -- "$profile")"
  [ -d "$(dirname "$output")" ] || die "no folder for $output"
  if [ -n "$peer" ] && [ ! -x "$peer_program" ]; then die "--peer wants the peer's program (--peer-program)"; fi
  local file
  for file in "${files[@]}" "${peer_inbox[@]}"; do [ -f "$file" ] || die "no file $file"; done
}

parse_arguments "$@"

# The program announces itself on the network: it starts only where loopback
# is the one interface, as inside pelmora_isolated.
if ip -o link show | grep -qv ': lo:'; then
  die "not inside a network namespace of its own; use tools/shot"
fi

# First pass: arguments are sound, so start an X server that holds the window
# with room to spare, and come back in it.
if [ "${PELMORA_SHOT_STAGE:-}" != capture ]; then
  export PELMORA_SHOT_STAGE=capture
  if [ "$whole_screen" -eq 1 ]; then
    exec bash "$LIB/display_session.sh" --screen "${width}x$height" --wm -- bash "${BASH_SOURCE[0]}" "$@"
  fi
  exec bash "$LIB/display_session.sh" --screen "$((width + SCREEN_MARGIN))x$((height + SCREEN_MARGIN))" -- \
    bash "${BASH_SOURCE[0]}" "$@"
fi
unset PELMORA_SHOT_STAGE

WORK="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-shot.XXXXXX")"
PROGRAM_PID=""
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  peer_stop
  if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then end_process "$PROGRAM_PID"; fi
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

program_log="$WORK/program.log"
# The language of the names the acts look for (drive.sh reads it).
PROGRAM_LOCALE="${locale:-en}"
: >"$program_log"
die_with_log() {
  say "$1"
  sed 's/^/  | /' "$program_log" | tail -n 40 >&2
  exit 1
}

# --- profile -----------------------------------------------------------------------
home="$WORK/home"
support="$home/.local/share/pelmora"
mkdir -p "$support" "$home/.config" "$home/.cache" "$home/.local/state"
cp -R "$profile/." "$support/"
if [ -n "$locale" ]; then
  /usr/bin/python3 - "$support/preferences.json" "$locale" <<'EOF'
import json, os, sys
path, tag = sys.argv[1], sys.argv[2]
store = {}
if os.path.exists(path):
    with open(path, encoding="utf-8") as f:
        store = json.load(f)
store["locale"] = tag
with open(path, "w", encoding="utf-8") as f:
    json.dump(store, f, ensure_ascii=False, indent=2)
EOF
fi
chmod -R go-rwx "$home"

# --- peer ----------------------------------------------------------------------------
if [ -n "$peer" ]; then
  peer_start "pelmora-shot-peer-$$" "$peer" "$peer_program" "$WORK" || die "could not start the peer"
  if [ -n "$peer_rate" ]; then peer_rate "$peer_rate" || die "could not limit the peer to $peer_rate"; fi
  if [ "${#peer_inbox[@]}" -gt 0 ]; then
    peer_inbox_folder="$(sed -n 's/^inbox //p' "$PEER_OUT" | head -n 1)"
    mkdir -p "$peer_inbox_folder"
    cp -- "${peer_inbox[@]}" "$peer_inbox_folder/"
  fi
fi

# --- start ---------------------------------------------------------------------------
# The stored language decides; the environment's stays neutral.
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  "$program" >"$program_log" 2>&1 &
PROGRAM_PID=$!

started=0
for ((i = 0; i < timeout * 10; i++)); do
  if grep -qE '\[Init\] Start-up done$' "$program_log"; then
    started=1
    break
  fi
  kill -0 "$PROGRAM_PID" 2>/dev/null || die_with_log "the program ended before its start-up was done"
  sleep 0.1
done
[ "$started" -eq 1 ] || die_with_log "the program logged no 'Start-up done' within $timeout s"

window=""
for ((i = 0; i < 100; i++)); do
  window="$(timeout "$X_CALL_SECONDS" xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || die_with_log "the program shows no window (none mapped for process $PROGRAM_PID)"

if [ "$whole_screen" -eq 1 ]; then
  # The screen's last pixel: off a window the program centres.
  timeout "$X_CALL_SECONDS" xdotool mousemove "$((width - 1))" "$((height - 1))" ||
    die "the X server did not move the pointer within $X_CALL_SECONDS s"
  captured="root"
else
  timeout 10 xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
  timeout 10 xdotool windowsize --sync "$window" "$width" "$height" ||
    die_with_log "the window did not take the size ${width}x$height"
  timeout "$X_CALL_SECONDS" xdotool mousemove "$((width + SCREEN_MARGIN / 2))" "$((height + SCREEN_MARGIN / 2))" ||
    die "the X server did not move the pointer within $X_CALL_SECONDS s"
  captured="$window"
fi

# --- capture -------------------------------------------------------------------------
capture() {
  timeout "$X_CALL_SECONDS" import -silent -window "$captured" "ppm:$1" ||
    die_with_log "no capture of the window within $X_CALL_SECONDS s"
}

# Leaves the settled picture in $WORK/current.ppm.
settle() {
  local try
  capture "$WORK/current.ppm"
  for ((try = 1; try < SETTLE_TRIES; try++)); do
    sleep "$SETTLE_INTERVAL"
    mv "$WORK/current.ppm" "$WORK/previous.ppm"
    capture "$WORK/current.ppm"
    cmp -s "$WORK/previous.ppm" "$WORK/current.ppm" && return 0
  done
  say "the window still changed after $SETTLE_TRIES captures; writing the last one"
}

settle
if [ "${#files[@]}" -gt 0 ]; then
  pick_files "${files[@]}" || die "could not pick the files"
  settle
fi
fingerprint="$(sed -n 's/.*\[Init\] Device fingerprint: \([^,]*\),.*/\1/p' "$program_log")"
for ((a = 0; a < ${#acts[@]}; a += 2)); do
  verb="${acts[$a]}" act="${acts[$((a + 1))]}"
  if [[ "$verb" == peer-* ]]; then
    [ -n "$peer" ] || die "--$verb wants a --peer"
    if [ "$verb" = peer-say ]; then
      peer_say "${act//\{desk\}/$fingerprint}"
    else
      peer_wait 0 "$act" "$timeout" >/dev/null || die "the peer printed no line matching '$act': $(tail -n 5 "$PEER_OUT")"
    fi
    continue
  fi
  if [ "$verb" = type ]; then
    # A field without EditableText takes keys, which go to the window holding the X
    # keyboard focus: without a window manager nobody hands it to the program's.
    timeout 10 xdotool windowfocus --sync "$window" || die "the window did not take the keyboard focus"
    # The name ends at the first "=": the text may hold more.
    drive --timeout "$timeout" type "${act%%=*}" "${act#*=}" ||
      die "could not type into '${act%%=*}'"
    settle
    continue
  fi
  if [ "$verb" = wait ]; then
    wait_for_name "$act" "$timeout" || die "could not wait for '$act'"
  else
    drive --timeout "$timeout" press "$act" || die "could not press '$act'"
  fi
  settle
done

read -r captured_width captured_height < <(identify -format '%w %h\n' "$WORK/current.ppm")
if [ "$captured_width" != "$width" ] || [ "$captured_height" != "$height" ]; then
  die "the window is ${captured_width}x$captured_height, not ${width}x$height (a minimum or maximum size?)"
fi
# No time stamps in the file: the same picture gives the same bytes.
convert "$WORK/current.ppm" -strip -define png:exclude-chunks=date,time "png:$output"
say "wrote $output"
