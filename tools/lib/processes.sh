# shellcheck shell=bash
# Ending what a shot or a test started. Sourced, not run.
#
#   end_process PID   asks PID to end and waits for it; kills it when it has not ended
#                     within 5 s, so that a process stuck in its shutdown never holds
#                     the caller's end for ever

end_process() {
  local i
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
