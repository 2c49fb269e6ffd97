# shellcheck shell=bash
# How busy the machine is while a benchmark runs: other work slows each side by a
# different amount, so a figure taken beside it says little about the code. Sourced by
# tools/bench.
#
#   machine_load               the 1-minute load average (the whole machine's, also
#                              inside the benchmark's namespaces)
#   with_load TEXT             TEXT with "[load L]" after it, L the load now
#   builds_running             one word per compiler, linker or build tool running
#                              elsewhere ("cc1plus x12 ninja x2"), empty when none; only
#                              outside the benchmark's PID namespace does it see them
#   machine_watch_start FILE   from now on notes in FILE, every 2 s, the builds running,
#                              the load and the CPU time used and stolen so far (run
#                              outside the namespaces)
#   machine_watch_report FILE  stops the watch and says whether the machine was quiet:
#                              "quiet" needs no build and a load of at most 1 beyond the
#                              benchmark's own two busy sides (client and server)
#                              throughout, and the host (this machine is a virtual one)
#                              to have held back at most a tenth of the CPU time asked
#                              for: the load average does not see the other machines
#                              the host runs, which slow every side at once
#   disk_settled               says, and fails, when an isolated run (a test suite,
#                              another benchmark) ended too short a time ago: it
#                              deleted its files then, and on ext4 without a journal
#                              each new file skips every inode freed in the last
#                              minute, or six while its table is dirty, a cost that
#                              falls on whichever side runs first

# Processes that are another build at work, by their command name.
MACHINE_BUILD_COMMANDS='^(cc1|cc1plus|cc1obj|clang|clang\+\+|ld|ld\.bfd|ld\.gold|ld\.lld|lld|mold|ninja|make|gmake|cmake|rustc|cargo|go|javac|moc|rcc|qmlcachegen|ccache)$'
MACHINE_QUIET_LOAD=1
# A benchmark keeps about two processes busy itself (a client and a server), and the
# load average counts them too.
MACHINE_OWN_LOAD=2
# Percent of the CPU time asked for that the host may hold back (steal) in a quiet run.
MACHINE_QUIET_STEAL=10

machine_load() { cut -d' ' -f1 /proc/loadavg; }

with_load() { printf '%s [load %s]' "$1" "$(machine_load)"; }

# CPU ticks of the whole machine so far: "used stolen" (user, nice, system, interrupts;
# and what the host gave to others while this machine wanted it).
cpu_ticks_used_stolen() { awk '$1 == "cpu" { print $2 + $3 + $4 + $7 + $8, $9; exit }' /proc/stat; }

# One process reads every name: a process per name cost as much CPU as the benchmark's
# own sides, on the same cores, at every look.
builds_running() {
  { cat /proc/[0-9]*/comm 2>/dev/null || true; } | grep -E "$MACHINE_BUILD_COMMANDS" | sort | uniq -c | awk '{ printf "%s%s x%d", (NR > 1 ? " " : ""), $2, $1 }'
}

DISK_SETTLE_SECONDS=360

disk_settled() {
  local ended age
  ended=$(cat "$PELMORA_ISOLATED_ENDED" 2>/dev/null) || return 0
  age=$(($(date +%s) - ended))
  [ "$age" -ge "$DISK_SETTLE_SECONDS" ] && return 0
  echo "the last isolated run ended $age s ago: the files it deleted slow each new one for up to $DISK_SETTLE_SECONDS s"
  return 1
}

machine_watch_pid=""
machine_watch_start() {
  local file="$1"
  # The first look before the benchmark starts, however short it is.
  printf '%s\t%s\t%s\n' "$(machine_load)" "$(builds_running)" "$(cpu_ticks_used_stolen)" >"$file"
  (
    while sleep 2; do
      printf '%s\t%s\t%s\n' "$(machine_load)" "$(builds_running)" "$(cpu_ticks_used_stolen)" >>"$file"
    done
  ) &
  machine_watch_pid=$!
}

machine_watch_report() {
  local file="$1"
  if [ -n "$machine_watch_pid" ]; then
    kill "$machine_watch_pid" 2>/dev/null || true
    wait "$machine_watch_pid" 2>/dev/null || true
    machine_watch_pid=""
  fi
  # The last look at the end, however short the run was.
  printf '%s\t%s\t%s\n' "$(machine_load)" "$(builds_running)" "$(cpu_ticks_used_stolen)" >>"$file"
  awk -F'\t' -v quiet="$MACHINE_QUIET_LOAD" -v own="$MACHINE_OWN_LOAD" -v quiet_steal="$MACHINE_QUIET_STEAL" '
    { n++; if ($1 + 0 > worst) worst = $1 + 0; if (n == 1 || $1 + 0 < least) least = $1 + 0
      if ($2 != "") { builds++; last = $2 }
      split($3, t, " ")
      if (n == 1) { used0 = t[1]; stolen0 = t[2] }
      else {
        # The worst 2 s among those that asked for a tenth of a CPU or more.
        du = t[1] - used; ds = t[2] - stolen
        if (du + ds > 0 && ds / (du + ds) > worst_steal && du + ds >= 20) worst_steal = ds / (du + ds)
      }
      used = t[1]; stolen = t[2] }
    END {
      if (n == 0) { print "machine: not watched"; exit }
      asked = used - used0 + stolen - stolen0
      steal = (asked > 0 ? 100 * (stolen - stolen0) / asked : 0)
      printf "machine during the run: load %.2f to %.2f; the host held back %.1f%% of the CPU time asked for (worst 2 s: %.0f%%)",
        least, worst, steal, 100 * worst_steal
      if (builds > 0) printf "; other builds running in %d of %d looks (last: %s)", builds, n, last
      printf "\n"
      if (worst > quiet + own || builds > 0 || steal > quiet_steal)
        print "MACHINE BUSY: these figures were taken beside other work; take them again on a quiet machine"
      else print "machine quiet throughout"
    }' "$file"
}
