#!/usr/bin/env bash
# Runs as PID 1 of fresh network + mount + PID namespaces (see pelmora_isolated
# in common.sh, and isolated_test.sh for one test nested in the suite's): makes
# them fit for Pelmora, then runs "$@" in them.
#
# What "$@" gets:
#   - only a loopback interface, multicast on, 224.0.0.0/4 routed to lo;
#   - a private /run (host entries bound back, except dbus, avahi-daemon and
#     netns, which are empty tmpfs), so `ip netns add` works and no daemon of
#     the host is seen or disturbed;
#   - a system bus at /run/dbus/system_bus_socket with avahi-daemon on it;
#   - a session bus with gnome-keyring-daemon (secrets), its login keyring
#     unlocked and the default collection;
#   - HOME, XDG_* and TMPDIR in a temp dir, or HOME=$PELMORA_PROFILE_DIR.
# Everything started here is stopped on exit; being PID 1, its end also ends
# every process left in the namespace.
set -euo pipefail

say() { printf 'isolated: %s\n' "$*" >&2; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-ns.XXXXXX")"
mkdir -m 0700 "$WORK/etc" "$WORK/log" "$WORK/runtime" "$WORK/tmp"
DAEMON_PIDS=()

cleanup() {
  local rc=$? i
  trap - EXIT INT TERM
  for ((i = ${#DAEMON_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${DAEMON_PIDS[i]}" 2>/dev/null || true
  done
  for ((i = ${#DAEMON_PIDS[@]} - 1; i >= 0; i--)); do
    wait "${DAEMON_PIDS[i]}" 2>/dev/null || true
  done
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Prints a daemon's log and fails.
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

# --- mounts -------------------------------------------------------------------
mount --make-rprivate /

# A fresh tmpfs on /run with the host's entries bound back in, except the
# three that must be our own. Binding back keeps e.g. /run/user (a desktop's
# Wayland socket) reachable for tools/run --isolated.
HOST_RUN="$WORK/host-run"
mkdir "$HOST_RUN"
mount --rbind /run "$HOST_RUN"
mount -t tmpfs -o mode=0755,nosuid,nodev pelmora-run /run
shopt -s nullglob dotglob
for entry in "$HOST_RUN"/*; do
  name="${entry##*/}"
  # mount/ holds libmount's record of our own mounts: it stays ours too.
  case "$name" in dbus | avahi-daemon | netns | mount) continue ;; esac
  # Best effort: an entry that cannot be bound back is left out.
  if [ -L "$entry" ]; then
    cp -P "$entry" "/run/$name"
  elif [ -d "$entry" ]; then
    mkdir -p "/run/$name"
    mount --rbind "$entry" "/run/$name" || rmdir "/run/$name"
  else
    touch "/run/$name"
    mount --bind "$entry" "/run/$name" || rm -f "/run/$name"
  fi
done
shopt -u nullglob dotglob
umount -l "$HOST_RUN"
for d in dbus avahi-daemon netns; do
  mkdir -p "/run/$d"
  mount -t tmpfs -o mode=0755,nosuid,nodev "pelmora-$d" "/run/$d"
done

# In a user namespace only our own uid exists (as root); avahi-daemon still
# chowns its runtime dir to user avahi, so there avahi names root.
if ! grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map; then
  sed -E 's/^avahi:([^:]*):[0-9]+:[0-9]+:/avahi:\1:0:0:/' /etc/passwd >"$WORK/etc/passwd"
  sed -E 's/^avahi:([^:]*):[0-9]+:/avahi:\1:0:/' /etc/group >"$WORK/etc/group"
  mount --bind "$WORK/etc/passwd" /etc/passwd
  mount --bind "$WORK/etc/group" /etc/group
fi

# --- network ------------------------------------------------------------------
ip link set lo multicast on
ip link set lo up
ip route add 224.0.0.0/4 dev lo

# --- environment ----------------------------------------------------------------
if [ -n "${PELMORA_PROFILE_DIR:-}" ]; then
  mkdir -p "$PELMORA_PROFILE_DIR"
  export HOME="$PELMORA_PROFILE_DIR"
else
  mkdir -m 0700 "$WORK/home"
  export HOME="$WORK/home"
fi
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
export XDG_RUNTIME_DIR="$WORK/runtime"
export TMPDIR="$WORK/tmp"
# Desktop hints would steer QtKeychain to KWallet or reach the host's keyring.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
  KDE_SESSION_VERSION GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DBUS_STARTER_ADDRESS \
  DBUS_STARTER_BUS_TYPE

# --- system bus + avahi-daemon ----------------------------------------------------
# Own configs: nothing of the host's bus policy or avahi settings applies, and
# no service is activated on demand; only what is started here is on the buses.
bus_config() { # <type> <socket path>
  cat <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
}

start_bus() { # <type> <socket path>
  local config="$WORK/etc/$1-bus.conf" log="$WORK/log/$1-bus.log"
  bus_config "$1" "$2" >"$config"
  dbus-daemon --config-file="$config" --nofork --nopidfile >"$log" 2>&1 &
  DAEMON_PIDS+=($!)
  wait_for test -S "$2" || fail_with_log "the $1 bus did not start" "$log"
}

start_bus system /run/dbus/system_bus_socket
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/run/dbus/system_bus_socket"

cat >"$WORK/etc/avahi-daemon.conf" <<'EOF'
[server]
use-ipv4=yes
use-ipv6=no
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
EOF
avahi-daemon -f "$WORK/etc/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits \
  --no-proc-title >"$WORK/log/avahi.log" 2>&1 &
DAEMON_PIDS+=($!)
# Server state 2 is "running": host name probed, ready to publish and browse.
avahi_running() {
  dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.Avahi / \
    org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2$'
}
wait_for avahi_running || fail_with_log "avahi-daemon did not come up" "$WORK/log/avahi.log"

# --- session bus + keyring ------------------------------------------------------------
start_bus session "$XDG_RUNTIME_DIR/bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

# --unlock reads the login keyring's password from stdin, creating that
# keyring (and making it the default collection) on first use.
printf '%s' pelmora |
  gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$XDG_RUNTIME_DIR/keyring" >"$WORK/log/keyring.log" 2>&1 &
DAEMON_PIDS+=($!)
keyring_works() {
  local probe="probe-$$-$RANDOM"
  # A keyring that is not ready may leave a call unanswered for D-Bus's 25 s.
  printf '%s' "$probe" | timeout 5 secret-tool store --label=pelmora-probe pelmora-probe "$$" || return 1
  [ "$(timeout 5 secret-tool lookup pelmora-probe "$$")" = "$probe" ] || return 1
  timeout 5 secret-tool clear pelmora-probe "$$"
}
wait_for keyring_works || fail_with_log "the keyring did not come up unlocked" "$WORK/log/keyring.log"

# --- run ---------------------------------------------------------------------------------
"$@"
