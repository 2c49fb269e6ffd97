# shellcheck shell=bash
# What a process's work cost in CPU time, the measure that a busy machine disturbs
# least: a rate falls by however much the other work takes, the CPU spent on each byte
# moves far less. (This machine's virtual CPUs count no cycles, so CPU time it is.)
# Sourced by tools/bench.
#
#   cpu_mark PID FILE        notes PID's CPU time so far (all its threads) in FILE
#   cpu_since FILE           the CPU milliseconds PID has used since cpu_mark
#   counted FILE -- CMD...   runs CMD, its output and status kept; its CPU milliseconds
#                            (user and system, children included) go to FILE
#   ns_a_byte MS BYTES       CPU nanoseconds a byte, two decimals

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

cpu_mark() { printf '%s %s\n' "$1" "$(cpu_ticks "$1")" >"$2"; }

cpu_since() {
  local pid ticks
  read -r pid ticks <"$1"
  awk -v a="$ticks" -v b="$(cpu_ticks "$pid")" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.0f\n", (b - a) * 1000 / hz }'
}

counted() {
  local file="$1" TIMEFORMAT='%3U %3S' status=0
  shift 2
  # `time` writes to the group's standard error (the file); the command's own goes on
  # to the caller's through fd 3.
  { time "$@" 2>&3; } 3>&2 2>"$file.time" || status=$?
  awk '{ printf "%.0f\n", ($1 + $2) * 1000 }' "$file.time" >"$file"
  rm -f "$file.time"
  return "$status"
}

ns_a_byte() { awk -v ms="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? ms * 1e6 / b : 0) }'; }
