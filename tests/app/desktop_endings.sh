#!/usr/bin/env bash
# The real program on a desktop of its own (Xvfb, openbox, a tray host, logind and
# the desktop portal as fakes), on a link of two network namespaces with a second
# device at the other end. Each run: the second device sends files, and at once the
# program is ended one of the ways a session ends it: SIGTERM, logind's shutdown,
# Ctrl+Q, the tray's Quit, a window close with close-to-tray off. Every run must end
# with exit code 0, every received file in the store's "files" list, one exit
# announcement, and the second device dropping this one on hearing it. Along the way:
# the first start's window (820x680, centred), the frame hint following the portal's
# colour scheme only in system mode, sleep and wake-up, and a tray host that no longer
# answers. Run by CTest as: desktop_endings.sh <tools/lib> <pelmora> <second device>
# <tray host> <logind fake> <profile>.
set -euo pipefail

# Outside: a network namespace of this device's own, then the X session inside it, so
# that the program reaches its own X server (whose abstract socket only exists there)
# and no other. The second device's namespace is joined to it from the inside.
if [ "${1:-}" != --inside ]; then
  exec unshare --net bash -c 'ip link set lo up && exec bash "$@"' desktop-endings \
    "$1/display_session.sh" --screen 1280x800 --wm -- bash "${BASH_SOURCE[0]}" --inside "$@"
fi

lib="$2"
program="$3"
peer_program="$4"
tray_program="$5"
logind_program="$6"
profile="$7"
PEER_LINK_NET=10.77.$(($$ % 250))
# shellcheck source=../../tools/lib/desk_peer.sh
source "$lib/desk_peer.sh"
desk_address="$DESK_ADDRESS"
peer_address="$PEER_ADDRESS"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-endings.XXXXXX")"
pid=""
helpers=()

cleanup() {
  local p
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  peer_stop
  for p in "${helpers[@]}"; do
    kill -CONT "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/program.log" ] && sed 's/^/  program | /' "$work/program.log" | tail -n 40 >&2
  [ -f "$work/peer.out" ] && sed 's/^/  peer | /' "$work/peer.out" | tail -n 20 >&2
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

# --- the desktop's fakes ------------------------------------------------------------------
# Each reads commands from a FIFO held open here and answers into a file.
declare -A helper_fd helper_pid
start_helper() { # <name> <command...>
  local name="$1" fd
  shift
  mkfifo "$work/$name.in"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  helpers+=($!)
  helper_pid[$name]=$!
  exec {fd}>"$work/$name.in"
  helper_fd[$name]=$fd
}
# Sends a line and waits for the helper's next line of answer.
ask() { # <name> <line>
  local name="$1" lines
  lines="$(wc -l <"$work/$name.out")"
  printf '%s\n' "$2" >&"${helper_fd[$name]}"
  wait_until 200 test "$(wc -l <"$work/$name.out")" -gt "$lines" || fail "$name did not answer '$2'"
  sed -n "$((lines + 1))p" "$work/$name.out"
}

start_helper tray "$tray_program"
wait_until 100 grep -qx ready "$work/tray.out" || fail "the tray host did not start: $(cat "$work/tray.err")"
start_helper logind "$logind_program"
wait_until 100 grep -qx ready "$work/logind.out" || fail "the logind fake did not start: $(cat "$work/logind.err")"

# The desktop portal's colour scheme: 1 prefers dark, 2 prefers light.
start_helper portal /usr/bin/python3 -c '
import sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
SETTINGS = "org.freedesktop.portal.Settings"
class Settings(dbus.service.Object):
    scheme = 2
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        if (group, key) != ("org.freedesktop.appearance", "color-scheme"):
            raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
        return dbus.UInt32(self.scheme, variant_level=1)
    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass
settings = Settings(bus, "/org/freedesktop/portal/desktop")
def command(source, condition):
    line = sys.stdin.readline().strip()
    if not line:
        loop.quit()
        return False
    settings.scheme = 1 if line == "dark" else 2
    settings.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(settings.scheme))
    print("ok", flush=True)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print("ready", flush=True)
loop = GLib.MainLoop()
loop.run()'
wait_until 100 grep -qx ready "$work/portal.out" || fail "the portal fake did not start: $(cat "$work/portal.err")"

# --- the second device ------------------------------------------------------------------------
peer_start "pel$$-peer" Peer "$peer_program" "$work" || fail "the second device did not start"
peer_fingerprint="$PEER_FINGERPRINT"
# Our pairing id for it, and its id for us.
pair_here=deskdeskdeskdeskdeskdeskdeskdesk
pair_there=peerpeerpeerpeerpeerpeerpeerpeer

mkdir -p "$work/outgoing"
for name in notes.txt photo.jpg report.pdf; do head -c 20000 /dev/urandom >"$work/outgoing/$name"; done

# --- the program -------------------------------------------------------------------------------
# A fresh profile with the second device paired, then the program in its namespace,
# up to the end of its start-up, and seen by the second device. Sets pid, fingerprint.
start_program() { # <close_to_tray true|false> <theme_mode>
  rm -rf "${work:?}/home" "$work/program.log"
  local support="$work/home/.local/share/pelmora"
  mkdir -p "$support"
  cp -R "$profile/." "$support/"
  /usr/bin/python3 - "$support/preferences.json" "$1" "$2" "$peer_fingerprint" "$peer_address" \
    "$pair_here" "$pair_there" <<'PY'
import json, sys
path, close_to_tray, theme, fingerprint, address, here, there = sys.argv[1:]
store = json.load(open(path, encoding="utf-8"))
store["close_to_tray"] = close_to_tray == "true"
store["theme_mode"] = theme
store["devices"] = [json.dumps({"id": here, "fingerprint": fingerprint, "ip": address, "port": 41284,
                                "alias": "Peer", "deviceType": "linux", "pairId": there})]
json.dump(store, open(path, "w", encoding="utf-8"))
PY
  peer_lines="$(wc -l <"$work/peer.out")"
  env HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8 "$program" >"$work/program.log" 2>&1 &
  pid=$!
  wait_until 1200 grep -q '\[Init\] Start-up done' "$work/program.log" ||
    fail "no start-up within 120 s"
  fingerprint="$(sed -n 's/.*\[Init\] Device fingerprint: \([^,]*\),.*/\1/p' "$work/program.log")"
  [ -n "$fingerprint" ] || fail "the program named no fingerprint"
  peer_says_since "$peer_lines" "seen $fingerprint" 300 || fail "the second device did not find the program"
}

# Whether the second device said $2 (a whole line) after its line $1 (within $3 tenths).
peer_said() { tail -n +"$(($1 + 1))" "$work/peer.out" | grep -qxF -- "$2"; }
peer_says_since() { wait_until "$3" peer_said "$1" "$2"; }
peer_sent() { tail -n +"$(($1 + 1))" "$work/peer.out" | grep -q '^sent '; }

send_files() {
  local lines
  lines="$(wc -l <"$work/peer.out")"
  peer_say "send $fingerprint $pair_here $work/outgoing"
  wait_until 300 peer_sent "$lines" || fail "the second device did not finish sending"
  tail -n +$((lines + 1)) "$work/peer.out" | grep -qx 'sent 3 0' ||
    fail "the send did not finish all three files: $(grep '^sent ' "$work/peer.out" | tail -n 1)"
}

window_id() { xdotool search --onlyvisible --pid "$pid" --name '^Pelmora$' 2>/dev/null | head -n 1; }

# What a window manager sends when its close button is clicked.
close_window() {
  /usr/bin/python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
display = x.XOpenDisplay(None)
window = int(sys.argv[1], 0)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

theme_variant() { xprop -id "$1" _GTK_THEME_VARIANT 2>/dev/null | sed -n 's/.*= "\(.*\)"/\1/p'; }

# The program has ended cleanly, the files are in its history, the peer heard it leave.
# Where the outputs stand when an ending begins.
mark() {
  lines="$(wc -l <"$work/peer.out")"
  log_lines="$(wc -l <"$work/program.log")"
}

check_ending() { # <how>, after mark
  local code=0 peer_lines="$lines" ending
  ending="$(tail -n +"$((log_lines + 1))" "$work/program.log" | grep -o '\[UDP\] Exit announcement to.*' || true)"
  for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1: the program did not end within 15 s"
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "$1: exit code $code"
  /usr/bin/python3 - "$work/home/.local/share/pelmora/preferences.json" <<'PY' || fail "$1: the history lacks files"
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
names = sorted(json.loads(entry)["fileName"] for entry in store.get("files", []))
if names != ["notes.txt", "photo.jpg", "report.pdf"]:
    sys.exit("history: %s" % names)
PY
  [ -n "$ending" ] || fail "$1: no exit announcement"
  # One announcement: one line for each way out, none of them twice.
  [ -z "$(sort <<<"$ending" | uniq -d)" ] || fail "$1: more than one exit announcement"
  peer_says_since "$peer_lines" "log [UDP] Exit announcement from $desk_address" 50 ||
    fail "$1: the second device did not hear the exit announcement"
  peer_says_since "$peer_lines" "gone $fingerprint" 10 || fail "$1: the second device kept this one"
  echo "ended by $1: exit code 0, files kept, announcement heard"
}

# 1. SIGTERM. First start: the default size, centred; the frame follows the portal in
# system mode.
start_program true system
wid="$(window_id)"
[ -n "$wid" ] || fail "no window shown"
geometry="$(xwininfo -id "$wid")"
field() { sed -n "s/^ *$1: *\(-\?[0-9]*\)$/\1/p" <<<"$geometry"; }
X="$(field 'Absolute upper-left X')" Y="$(field 'Absolute upper-left Y')" WIDTH="$(field Width)" HEIGHT="$(field Height)"
if [ "$WIDTH" != 820 ] || [ "$HEIGHT" != 680 ]; then fail "first start: the window is ${WIDTH}x$HEIGHT, not 820x680"; fi
# Centred on the 1280x800 screen; the title bar above it may push it down a little.
dx=$((X + WIDTH / 2 - 640)) dy=$((Y + HEIGHT / 2 - 400))
if [ "$dx" -lt -10 ] || [ "$dx" -gt 10 ] || [ "$dy" -lt -10 ] || [ "$dy" -gt 40 ]; then
  fail "first start: the window at $X,$Y is not centred"
fi
wait_until 50 test "$(theme_variant "$wid")" = light || fail "system mode: frame hint '$(theme_variant "$wid")', not light"
[ "$(ask portal dark)" = ok ] || fail "the portal fake did not change"
wait_until 50 test "$(theme_variant "$wid")" = dark || fail "system mode: the frame hint did not follow the portal"
ask portal light >/dev/null
echo "first start: 820x680 centred; the frame hint follows the portal"
send_files
mark
kill -TERM "$pid"
check_ending SIGTERM

# 2. logind: sleep tells the peers at once, wake-up finds them again; then the shutdown.
start_program true light
wid="$(window_id)"
[ "$(ask portal dark)" = ok ] || fail "the portal fake did not change"
sleep 0.5
[ "$(theme_variant "$wid")" = light ] || fail "light mode: the frame hint followed the portal"
ask portal light >/dev/null
# Delay inhibitors: "<handed out so far> <held now>"; the earlier runs' are let go.
held() { test "$(ask logind inhibitors | cut -d' ' -f3)" = "$1"; }
wait_until 100 held 1 || fail "no delay inhibitor taken"
taken="$(ask logind inhibitors | cut -d' ' -f2)"
lines="$(wc -l <"$work/peer.out")"
ask logind sleep >/dev/null
peer_says_since "$lines" "gone $fingerprint" 50 || fail "sleep: the second device kept this one"
wait_until 50 held 0 || fail "sleep: the inhibitor was kept"
mark
ask logind wake >/dev/null
peer_says_since "$lines" "seen $fingerprint" 300 || fail "wake-up: the second device did not find this one again"
# The network read again, discovery restarted, and the scan's announcement.
after_wake="$(tail -n +"$((log_lines + 1))" "$work/program.log")"
for wanted in '[NetworkInfo] Network state:' '[UDP] Restarting multicast listener' '[UDP] Announcement to'; do
  grep -qF "$wanted" <<<"$after_wake" || fail "wake-up: no '$wanted' in the log"
done
wait_until 50 held 1 || fail "wake-up: no new inhibitor"
[ "$(ask logind inhibitors | cut -d' ' -f2)" = $((taken + 1)) ] || fail "wake-up: not one new inhibitor"
echo "sleep: announced and let go of the inhibitor; wake-up: found again"
send_files
mark
ask logind shutdown >/dev/null
check_ending "logind shutdown"

# 3. Ctrl+Q in the window.
start_program true system
send_files
mark
xdotool windowactivate --sync "$(window_id)" key --clearmodifiers ctrl+q
check_ending Ctrl+Q

# 4. The tray's Quit, and SIGTERMs on its heels: still one exit, with exit code 0.
start_program true system
[ "$(ask tray labels)" = "labels Show Pelmora|Quit" ] || fail "tray menu: $(ask tray labels)"
send_files
mark
[ "$(ask tray 'click Quit')" = ok ] || fail "the tray's Quit could not be clicked"
# A session manager's SIGTERMs, during the exit and during the teardown after it.
# Without a pause, so that one lands in the short teardown; at most 10 s of them.
until_time=$((SECONDS + 10))
while [ "$SECONDS" -lt "$until_time" ]; do
  [[ "$(cat "/proc/$pid/stat" 2>/dev/null)" =~ \)\ [ZX]\  ]] && break
  kill -TERM "$pid" 2>/dev/null || break
done
check_ending "tray Quit with SIGTERMs"

# 5. The window's close button with close-to-tray off.
start_program false system
send_files
mark
close_window "$(window_id)"
check_ending "window close"

# 6. A tray host that stopped answering does not hold up the exit.
start_program true system
lines="$(wc -l <"$work/peer.out")"
kill -STOP "${helper_pid[tray]}"
kill -TERM "$pid"
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "a silent tray host held up the exit for 15 s"
code=0
wait "$pid" || code=$?
pid=""
kill -CONT "${helper_pid[tray]}"
[ "$code" -eq 0 ] || fail "with a silent tray host: exit code $code"
peer_says_since "$lines" "gone $fingerprint" 50 || fail "with a silent tray host: no exit announcement heard"
echo "a silent tray host: ended with exit code 0, announcement heard"
