# shellcheck shell=bash
# tools/bench load: the real program under hostile load from another loopback address,
# with a good peer's info latency measured beside each attack.

bench_load() {
  [ $# -eq 0 ] || usage
  bench_build pelmora
  bench_isolated bash "$SELF" __load-inside
}

load_inside() {
  local app="$PELMORA_BUILD_DIR/src/app/pelmora"
  work="$(mktemp -d "$PELMORA_BUILD_DIR/bench-load.XXXXXX")"
  app_pid=""
  cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  # The attackers speak from 127.0.0.2; the multicast flood goes over loopback.
  HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$app" >"$work/app.out" 2>&1 &
  app_pid=$!
  local _
  for _ in $(seq 1 200); do
    grep -q 'Server started' "$work/app.out" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q 'Server started' "$work/app.out" || { cat "$work/app.out" >&2; pelmora_die "pelmora did not start"; }
  pelmora_say "pelmora runs (pid $app_pid); rss $(awk '/VmRSS/ {print $2, $3}' "/proc/$app_pid/status")"
  /usr/bin/python3 "$PELMORA_LIB/load_attacks.py" 41284 224.0.0.192 41284
  pelmora_say "after: rss $(awk '/VmRSS/ {print $2, $3}' "/proc/$app_pid/status"), \
descriptors $(find "/proc/$app_pid/fd" -mindepth 1 | wc -l)"
}
