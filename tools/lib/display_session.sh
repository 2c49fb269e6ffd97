#!/usr/bin/env bash
# Runs "$@" in an X session of its own, for screenshots and tests that drive
# the real window. Meant for the inside of pelmora_isolated (common.sh): it
# needs the private session bus that isolated.sh starts.
#
#   display_session.sh [--screen WxH] [--wm] [--] command [args...]
#
# What the command gets:
#   - DISPLAY: a private Xvfb (no TCP, a fresh Xauthority cookie);
#   - with --wm, openbox managing its windows (else none: no frames);
#   - an AT-SPI bus with its registry, and Qt told to always speak to it;
#   - QT_QPA_PLATFORM=xcb, and fonts limited to Noto and Material Icons through
#     a private fontconfig file, so captures match on every machine.
# Everything started here is stopped when the command ends; its exit code is
# the session's.
set -euo pipefail

say() { printf 'display-session: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

screen=1920x1200
window_manager=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screen)
      screen="${2:?--screen needs WxH}"
      shift 2
      ;;
    --wm)
      window_manager=1
      shift
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || die "usage: ${0##*/} [--screen WxH] [--wm] [--] command [args...]"
[[ "$screen" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "--screen wants WxH, got '$screen'"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || die "no session bus: run this inside pelmora_isolated"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-display.XXXXXX")"
mkdir -m 0700 "$WORK/log" "$WORK/fontconfig-cache"
PIDS=()

cleanup() {
  local rc=$? i
  trap - EXIT INT TERM
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
  done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail_with_log() {
  say "$1"
  [ -f "$2" ] && sed 's/^/  | /' "$2" >&2
  exit 1
}

# Waits up to 20 s for "$@" to succeed; each try must be bounded by itself.
wait_for() {
  local deadline=$((SECONDS + 20))
  while true; do
    "$@" >/dev/null 2>&1 && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# --- X server -------------------------------------------------------------------
# The display number is only known once Xvfb has one, so the cookie is written
# for any display (family "wild", empty number): both the server and the
# clients accept such an entry.
export XAUTHORITY="$WORK/Xauthority"
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$cookie" |
  xauth -q -f "$XAUTHORITY" nmerge - 2>"$WORK/log/xauth.log" ||
  fail_with_log "xauth could not write the cookie" "$WORK/log/xauth.log"

# No reset when the last client leaves (as each probe below does): a client connecting
# during a reset is accepted and never answered, and its XOpenDisplay waits for ever
# (the AT-SPI launcher's did, holding its bus's name without answering on it).
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" -screen 0 "${screen}x24" -dpi 96 \
  -nocursor 3>"$WORK/displayfd" >"$WORK/log/xvfb.log" 2>&1 &
PIDS+=($!)
display=""
read -r -t 20 display <"$WORK/displayfd" || true
[ -n "$display" ] || fail_with_log "Xvfb gave no display" "$WORK/log/xvfb.log"
export DISPLAY=":$display"
wait_for timeout 5 xdpyinfo || fail_with_log "the display $DISPLAY does not answer" "$WORK/log/xvfb.log"

# --- fonts ----------------------------------------------------------------------------
# Only these folders, with fixed aliases and rendering, whatever else the
# machine has installed or configured.
cat >"$WORK/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <dir>/usr/share/fonts/truetype/material-design-icons-iconfont</dir>
  <cachedir>$WORK/fontconfig-cache</cachedir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <alias><family>sans-serif</family>
    <prefer><family>Noto Sans</family><family>Noto Sans Arabic</family><family>Noto Sans CJK JP</family></prefer>
  </alias>
  <alias><family>serif</family>
    <prefer><family>Noto Serif</family><family>Noto Sans CJK JP</family></prefer>
  </alias>
  <alias><family>monospace</family>
    <prefer><family>Noto Sans Mono</family><family>Noto Sans Mono CJK JP</family></prefer>
  </alias>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
  </match>
</fontconfig>
EOF
export FONTCONFIG_FILE="$WORK/fonts.conf"
unset FONTCONFIG_PATH

# --- window manager ---------------------------------------------------------------------
if [ "$window_manager" -eq 1 ]; then
  printf '<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n' >"$WORK/openbox.xml"
  openbox --config-file "$WORK/openbox.xml" --sm-disable >"$WORK/log/openbox.log" 2>&1 &
  PIDS+=($!)
  wm_running() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for wm_running || fail_with_log "openbox did not come up" "$WORK/log/openbox.log"
fi

# --- accessibility bus ----------------------------------------------------------------------
# The launcher owns org.a11y.Bus on the session bus and starts the AT-SPI bus,
# where the registry is started on first use. Settings stay in memory: no
# dconf is on our private bus.
GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
  >"$WORK/log/at-spi.log" 2>&1 &
PIDS+=($!)
a11y_bus_address() {
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    grep -q 'string "unix:'
}
wait_for a11y_bus_address || fail_with_log "the AT-SPI bus did not come up" "$WORK/log/at-spi.log"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
export QT_QPA_PLATFORM=xcb
# Scaling and style from the caller's desktop would change every picture.
unset QT_QUICK_BACKEND WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
  QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE \
  QT_QUICK_CONTROLS_STYLE

# --- run ----------------------------------------------------------------------------------------
"$@"
