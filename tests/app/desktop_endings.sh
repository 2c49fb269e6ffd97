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
# <profile> <tray host> <logind fake>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"
tray_program="${TEST_ARGS[0]}"
logind_program="${TEST_ARGS[1]}"

# --- the desktop's fakes ------------------------------------------------------------------
# Each answers a command line with one line.
helper_start tray "$tray_program"
helper_start logind "$logind_program"

# The desktop portal's colour scheme: 1 prefers dark, 2 prefers light.
helper_start portal /usr/bin/python3 -c '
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

# --- the second device ------------------------------------------------------------------------
peer_start_nearby Peer
# Our pairing id for it, and its id for us.
pair_here=deskdeskdeskdeskdeskdeskdeskdesk
pair_there=peerpeerpeerpeerpeerpeerpeerpeer
paired_peer="$(/usr/bin/python3 - "$PEER_FINGERPRINT" "$PEER_ADDRESS" "$pair_here" "$pair_there" <<'PY'
import json, sys
fingerprint, address, here, there = sys.argv[1:]
print(json.dumps([json.dumps({"id": here, "fingerprint": fingerprint, "ip": address, "port": 41284,
                              "alias": "Peer", "deviceType": "linux", "pairId": there})]))
PY
)"

mkdir -p "$WORK/outgoing"
for name in notes.txt photo.jpg report.pdf; do head -c 20000 /dev/urandom >"$WORK/outgoing/$name"; done

# --- the program -------------------------------------------------------------------------------
# A fresh profile with the second device paired, the program up to the end of its
# start-up, and seen by the second device.
start_program() { # <close_to_tray true|false> <theme_mode>
  local since
  since="$(peer_lines)"
  program_start --set "close_to_tray=$1" --set "theme_mode=\"$2\"" --set "devices=$paired_peer"
  peer_wait "$since" "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the second device did not find the program"
}

send_files() {
  local since sent
  since="$(peer_lines)"
  peer_say "send $PROGRAM_FINGERPRINT $pair_here $WORK/outgoing"
  sent="$(peer_wait "$since" '^sent ' 30)" || fail "the second device did not finish sending"
  [ "$sent" = "sent 3 0" ] || fail "the send did not finish all three files: $sent"
}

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
theme_is() { [ "$(theme_variant "$1")" = "$2" ]; }

# The program has ended cleanly, the files are in its history, the peer heard it leave.
# Where the outputs stand when an ending begins.
mark() {
  lines="$(peer_lines)"
  log_lines="$(wc -l <"$PROGRAM_LOG")"
}

check_ending() { # <how>, after mark
  local ending
  program_wait_end "$1" 15
  [ "$PROGRAM_EXIT" -eq 0 ] || fail "$1: exit code $PROGRAM_EXIT"
  /usr/bin/python3 - "$PROGRAM_SUPPORT/preferences.json" <<'PY' || fail "$1: the history lacks files"
import json, sys
store = json.load(open(sys.argv[1], encoding="utf-8"))
names = sorted(json.loads(entry)["fileName"] for entry in store.get("files", []))
if names != ["notes.txt", "photo.jpg", "report.pdf"]:
    sys.exit("history: %s" % names)
PY
  ending="$(tail -n +"$((log_lines + 1))" "$PROGRAM_LOG" | grep -o '\[UDP\] Exit announcement to.*' || true)"
  [ -n "$ending" ] || fail "$1: no exit announcement"
  # One announcement: one line for each way out, none of them twice.
  [ -z "$(sort <<<"$ending" | uniq -d)" ] || fail "$1: more than one exit announcement"
  peer_wait "$lines" "^log \[UDP\] Exit announcement from ${DESK_ADDRESS//./\\.}\$" 5 >/dev/null ||
    fail "$1: the second device did not hear the exit announcement"
  peer_wait "$lines" "^gone $PROGRAM_FINGERPRINT\$" 1 >/dev/null || fail "$1: the second device kept this one"
  echo "ended by $1: exit code 0, files kept, announcement heard"
}

# 1. SIGTERM. First start: the default size, centred; the frame follows the portal in
# system mode.
start_program true system
wid="$(program_window)"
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
wait_until 50 theme_is "$wid" light || fail "system mode: frame hint '$(theme_variant "$wid")', not light"
[ "$(helper_ask portal dark)" = ok ] || fail "the portal fake did not change"
wait_until 50 theme_is "$wid" dark || fail "system mode: the frame hint did not follow the portal"
helper_ask portal light >/dev/null
echo "first start: 820x680 centred; the frame hint follows the portal"
send_files
mark
kill -TERM "$PROGRAM_PID"
check_ending SIGTERM

# 2. logind: sleep tells the peers at once, wake-up finds them again; then the shutdown.
start_program true light
wid="$(program_window)"
[ "$(helper_ask portal dark)" = ok ] || fail "the portal fake did not change"
sleep 0.5
[ "$(theme_variant "$wid")" = light ] || fail "light mode: the frame hint followed the portal"
helper_ask portal light >/dev/null
# Delay inhibitors: "<handed out so far> <held now>"; the earlier runs' are let go.
held() { test "$(helper_ask logind inhibitors | cut -d' ' -f3)" = "$1"; }
wait_until 100 held 1 || fail "no delay inhibitor taken"
taken="$(helper_ask logind inhibitors | cut -d' ' -f2)"
lines="$(peer_lines)"
helper_ask logind sleep >/dev/null
peer_wait "$lines" "^gone $PROGRAM_FINGERPRINT\$" 5 >/dev/null || fail "sleep: the second device kept this one"
wait_until 50 held 0 || fail "sleep: the inhibitor was kept"
mark
helper_ask logind wake >/dev/null
peer_wait "$lines" "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "wake-up: the second device did not find this one again"
# The network read again, discovery restarted, and the scan's announcement.
after_wake="$(tail -n +"$((log_lines + 1))" "$PROGRAM_LOG")"
for wanted in '[NetworkInfo] Network state:' '[UDP] Restarting multicast listener' '[UDP] Announcement to'; do
  grep -qF "$wanted" <<<"$after_wake" || fail "wake-up: no '$wanted' in the log"
done
wait_until 50 held 1 || fail "wake-up: no new inhibitor"
[ "$(helper_ask logind inhibitors | cut -d' ' -f2)" = $((taken + 1)) ] || fail "wake-up: not one new inhibitor"
echo "sleep: announced and let go of the inhibitor; wake-up: found again"
send_files
mark
helper_ask logind shutdown >/dev/null
check_ending "logind shutdown"

# 3. Ctrl+Q in the window.
start_program true system
send_files
mark
xdo windowactivate --sync "$(program_window)" key --clearmodifiers ctrl+q || fail "Ctrl+Q could not be typed"
check_ending Ctrl+Q

# 4. The tray's Quit, and SIGTERMs on its heels: still one exit, with exit code 0.
start_program true system
[ "$(helper_ask tray labels)" = "labels Show Pelmora|Quit" ] || fail "tray menu: $(helper_ask tray labels)"
send_files
mark
[ "$(helper_ask tray 'click Quit')" = ok ] || fail "the tray's Quit could not be clicked"
# A session manager's SIGTERMs, during the exit and during the teardown after it.
# Without a pause, so that one lands in the short teardown; at most 10 s of them.
until_time=$((SECONDS + 10))
while [ "$SECONDS" -lt "$until_time" ]; do
  [[ "$(cat "/proc/$PROGRAM_PID/stat" 2>/dev/null)" =~ \)\ [ZX]\  ]] && break
  kill -TERM "$PROGRAM_PID" 2>/dev/null || break
done
check_ending "tray Quit with SIGTERMs"

# 5. The window's close button with close-to-tray off.
start_program false system
send_files
mark
close_window "$(program_window)"
check_ending "window close"

# 6. A tray host that stopped answering does not hold up the exit.
start_program true system
lines="$(peer_lines)"
kill -STOP "${HELPER_PID[tray]}"
kill -TERM "$PROGRAM_PID"
program_wait_end "with a silent tray host" 15
kill -CONT "${HELPER_PID[tray]}"
[ "$PROGRAM_EXIT" -eq 0 ] || fail "with a silent tray host: exit code $PROGRAM_EXIT"
peer_wait "$lines" "^gone $PROGRAM_FINGERPRINT\$" 5 >/dev/null || fail "with a silent tray host: no exit announcement heard"
echo "a silent tray host: ended with exit code 0, announcement heard"
