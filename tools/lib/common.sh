# shellcheck shell=bash
# Shared by tools/run and tools/test; sourced, not run.
# Provides: PELMORA_ROOT, PELMORA_BUILD_DIR, pelmora_install_packages,
# pelmora_build, pelmora_isolated.

PELMORA_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PELMORA_ROOT="$(cd "$PELMORA_LIB/../.." && pwd)"
PELMORA_BUILD_DIR="${PELMORA_BUILD_DIR:-$PELMORA_ROOT/build}"
# When the last isolated run (a test suite, a benchmark, the program) ended, in seconds.
PELMORA_ISOLATED_ENDED="${TMPDIR:-/tmp}/pelmora-isolated-ended"

pelmora_say() { printf '%s: %s\n' "${0##*/}" "$*" >&2; }
pelmora_die() { pelmora_say "$*"; exit 1; }

# Runs "$@" as root: directly when we are root, else through sudo.
pelmora_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    pelmora_die "need root to run: $* (no sudo here)"
  fi
}

# Installs the packages of packages.txt that dpkg does not list as installed.
# One dpkg-query call, so this costs nothing when all is there.
pelmora_install_packages() {
  local -a wanted missing=()
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$PELMORA_LIB/packages.txt")
  local -A installed=()
  local status p
  # dpkg-query exits non-zero when it knows a name not at all; the list still counts.
  while read -r status p; do
    [ "$status" = ii ] && installed["${p%%:*}"]=1
  done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" 2>/dev/null || true)
  for p in "${wanted[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  pelmora_say "installing missing packages: ${missing[*]}"
  pelmora_as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  pelmora_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures (first time only; Ninja re-runs CMake when a CMakeLists changes)
# and builds with every core, or with PELMORA_BUILD_JOBS of them. Its arguments
# go to that first configuration (e.g. -DPELMORA_SANITIZE=ON).
pelmora_build() {
  local cache="$PELMORA_BUILD_DIR/CMakeCache.txt"
  if [ ! -f "$PELMORA_BUILD_DIR/build.ninja" ]; then
    if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
      pelmora_die "$PELMORA_BUILD_DIR was configured without Ninja; remove it and run again"
    fi
    cmake -S "$PELMORA_ROOT" -B "$PELMORA_BUILD_DIR" -G Ninja "$@"
  fi
  cmake --build "$PELMORA_BUILD_DIR" --parallel "${PELMORA_BUILD_JOBS:-$(nproc)}"
}

# Runs "$@" inside a network, mount and PID namespace of its own, with
# loopback and multicast on lo, a private /run, a private system bus with
# avahi-daemon and a private session bus with an unlocked keyring
# (see isolated.sh). Without root, a user namespace maps us to root in it.
# PELMORA_PROFILE_DIR, when set, is the HOME to use (kept); else a temp one.
pelmora_isolated() {
  local -a ns=(--net --mount --pid --fork --kill-child --mount-proc)
  if [ "$(id -u)" -ne 0 ]; then
    ns=(--user --map-root-user "${ns[@]}")
  fi
  local rc=0
  unshare "${ns[@]}" bash "$PELMORA_LIB/isolated.sh" "$@" || rc=$?
  # What ran has deleted its files by now; a benchmark after it reads the time (see
  # disk_settled in bench_machine.sh).
  date +%s >"$PELMORA_ISOLATED_ENDED" 2>/dev/null || true
  return "$rc"
}
