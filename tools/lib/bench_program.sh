# shellcheck shell=bash
# `tools/bench program`: the real pelmora as a user runs it (its own wiring and store,
# its screens under the offscreen platform with the software renderer) receiving and
# sending, beside the engine alone in the same run (the reference: tests/transfer's bench
# sender to its bench receiver for the receives, to the program's second device for the
# sends), and its start-up over an empty and a long history.
# Sourced by tools/bench, which provides bench_install, bench_build, rate, now, elapsed
# and the pelmora_* helpers, and those of bench_cpu.sh and bench_transfer.sh.
#
# The program is driven from outside but for one thing: tests/app/bench_probe.cpp, a
# library loaded with LD_PRELOAD (the program reads no configuration from its
# environment), runs a 10 ms timer on the main thread to measure the event loop's
# stalls, tells when the first frame is drawn, and presses accessibles and drops a
# folder on the home page as a user's tap and drag would.
#
# Receiving: the bench sender (4 keep-alive uploads at a time) sends to the program,
# which holds it as a paired device in its store; the inbox tab is shown throughout. The
# reference, the bench sender to the bench receiver, runs beside each round: before it,
# and after it in every other round.
# Sending: the program pairs with a second device (tests/app/desk_peer, the engine
# without screens, in a network namespace of its own on a veth link, found nearby), the
# folder is dropped on the window and the device's card is tapped. The reference for it
# is the bench sender, paired with the same device, sending the same folder over the
# same link beside each of the program's rounds, as above: the two then differ by the
# program alone, not by the path (loopback costs the engine less than the link does).
# Each transfer starts a fresh program over an empty history, so N files are N new
# entries, as after a first session of them.

PROGRAM_PORT=41284
PROGRAM_INFO="https://127.0.0.1:$PROGRAM_PORT/darova/tarvel/info"

bench_program() {
  local files=2000 many=20000 size=$((1024 * 1024 * 1024)) history=20000 rounds=3 timeout=900 perf=0
  local parts="receive send startup"
  while [ $# -gt 0 ]; do
    case "$1" in
      --files) files="$2"; shift 2 ;;
      --many) many="$2"; shift 2 ;;
      --size) size="$2"; shift 2 ;;
      --history) history="$2"; shift 2 ;;
      --rounds) rounds="$2"; shift 2 ;;
      --timeout) timeout="$2"; shift 2 ;;
      --perf) perf=1; shift ;;
      --only) parts="$2"; shift 2 ;;
      *) usage ;;
    esac
  done
  local n
  for n in "$files" "$many" "$size" "$history" "$rounds" "$timeout"; do
    [[ "$n" =~ ^[0-9]+$ ]] || pelmora_die "counts, sizes and seconds are whole numbers; got '$n'"
  done
  { [ "$files" -gt 0 ] && [ "$rounds" -gt 0 ]; } || pelmora_die "--files and --rounds must be at least 1"
  bench_install nginx curl openssl
  bench_build pelmora bench_receiver bench_sender desk_peer bench_probe
  local part
  for part in $parts; do
    [[ "$part" =~ ^(receive|send|startup)$ ]] || pelmora_die "--only takes receive, send and startup; got '$part'"
  done
  bench_isolated bash "$SELF" __program-inside "$files" "$many" "$size" "$history" "$rounds" "$timeout" "$perf" "$parts"
}

# --- records ---------------------------------------------------------------------------
# Each figure is noted as "KEY VALUE LOAD" in $program_work/figures; the summary takes
# the best of each key's rounds with the load of that round.
# A profiled round notes nothing (notes_off=1): the profiler slows what it watches.
notes_off=0
note() { [ "$notes_off" = 1 ] || printf '%s %s %s\n' "$1" "$2" "$(machine_load)" >>"$program_work/figures"; }

# Milliseconds from a `now` to now.
ms_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }

# Sleeps S seconds (fractions allowed) without starting a process: a read that waits on
# a pipe nobody writes to. A process started costs this machine milliseconds of CPU, on
# the cores the program under measure runs on, and the waits below look 20 times a
# second while it works.
nap() { read -r -t "$1" -u "$nap_fd" _ || true; }

# Waits up to S seconds (fractions allowed) for "$@" to succeed, trying every 50 ms.
wait_up_to() {
  local seconds="$1" whole frac deadline
  shift
  whole="${seconds%%.*}"
  frac=0
  [[ "$seconds" == *.* ]] && frac="${seconds#*.}"
  frac="${frac}000000"
  deadline=$(( ${EPOCHREALTIME/./} + ${whole:-0} * 1000000 + 10#${frac:0:6} ))
  until "$@"; do
    (( ${EPOCHREALTIME/./} > deadline )) && return 1
    nap 0.05
  done
}

# Follows the program's log from its present end (log_from_end), and tells whether a
# line holding TEXT has come since (log_has TEXT), reading on where the last look
# stopped, without a process.
log_from_end() {
  local line
  if [ -n "${log_fd:-}" ]; then exec {log_fd}<&-; fi
  exec {log_fd}<"$program_log"
  while IFS= read -r line <&"$log_fd"; do :; done
  log_tail="$line"
}

log_has() {
  local line
  while true; do
    if IFS= read -r line <&"$log_fd"; then
      line="$log_tail$line"
      log_tail=""
      [[ "$line" == *"$1"* ]] && return 0
    else
      log_tail+="$line"
      return 1
    fi
  done
}

# --- the program -------------------------------------------------------------------------
program_pid=""
program_log=""
program_probe=""

# A fresh home whose store holds PREFERENCES (a JSON object's members, without braces,
# beside the ones every start needs).
program_home() {
  local home="$1" members="$2" support="$1/.local/share/pelmora"
  mkdir -p "$support" "$home/.config" "$home/.cache" "$home/.local/state"
  printf '{"version": 3, "welcome_completed": true, "alias": "Bench Desk", "locale": "en"%s}\n' \
    "${members:+, $members}" >"$support/preferences.json"
  chmod -R go-rwx "$home"
}

# Starts the program over HOME with the probe; sets program_pid, program_log,
# program_probe (its folder) and program_started (a `now` taken just before).
program_launch() {
  local home="$1"
  program_log="$home/program.log"
  program_probe="$home/probe"
  rm -rf "$program_probe"
  mkdir -p "$program_probe"
  mkfifo "$program_probe/commands"
  : >"$program_probe/answers"
  program_started=$(now)
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    BENCH_PROBE_DIR="$program_probe" LD_PRELOAD="$probe_library" \
    "$app" >"$program_log" 2>&1 &
  program_pid=$!
}

program_answers_hold() { grep -qE "$1" "$program_probe/answers"; }
server_answers() { curl -sk -m 1 -o /dev/null "$PROGRAM_INFO"; }

# Waits until the server answers and the first frame is drawn; prints the milliseconds
# from the launch to the later of the two.
program_wait_started() {
  local server_ms frame_epoch_ms launch_epoch_ms frame_ms
  wait_up_to 120 server_answers || program_fail "the program's server did not answer within 120 s"
  server_ms=$(ms_since "$program_started")
  wait_up_to 120 program_answers_hold ' frame$' || program_fail "the program drew no frame within 120 s"
  frame_epoch_ms=$(awk '$2 == "frame" { print $1; exit }' "$program_probe/answers")
  launch_epoch_ms=$(awk -v s="$program_started" 'BEGIN { printf "%.0f", s * 1000 }')
  frame_ms=$((frame_epoch_ms - launch_epoch_ms))
  echo $((server_ms > frame_ms ? server_ms : frame_ms))
}

# One probe command, then its answer (the first answer line after the ones there were),
# waiting up to S seconds.
probe() {
  local seconds="$1" command="$2" before
  before=$(wc -l <"$program_probe/answers")
  # Opened for reading too, so the write never waits for a reader that has gone.
  printf '%s\n' "$command" 1<>"$program_probe/commands"
  local got=""
  answered() {
    got=$(tail -n +"$((before + 1))" "$program_probe/answers" | head -n 1)
    [ -n "$got" ]
  }
  wait_up_to "$seconds" answered || program_fail "the probe gave no answer to '$command' within $seconds s"
  printf '%s\n' "$got"
}

# Presses NAME, or waits up to 300 s for it to show first and fails when it does not.
program_press() {
  local answer
  answer=$(probe 310 "shown $1")
  [[ "$answer" == *" shown "* ]] || program_fail "'$1' did not show: $answer"
  answer=$(probe 10 "press $1")
  [[ "$answer" == *" pressed "* ]] || program_fail "could not press '$1': $answer"
}

program_fail() {
  pelmora_say "$1"
  [ -n "$program_log" ] && tail -n 30 "$program_log" | sed 's/^/  | /' >&2
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    printf 'names\n' 1<>"$program_probe/commands"
    wait_up_to 10 test -s "$program_probe/names" && sed 's/^/  names: /' "$program_probe/names" >&2
  fi
  exit 1
}

program_stop() {
  if [ -n "$program_pid" ]; then
    end_process "$program_pid"
    program_pid=""
  fi
}

# Waits (at most 10 s) until each process PID has used under a hundredth of a second of
# CPU in 300 ms: a round begins only once the work the last one left behind (a history
# written after a session, a trim) is done, so that it falls on neither side's figure.
settle() {
  local pid before after i
  for pid in "$@"; do
    if [ -z "$pid" ] || [ ! -e "/proc/$pid/stat" ]; then continue; fi
    for ((i = 0; i < 33; i++)); do
      before=$(cpu_ticks "$pid")
      nap 0.3
      after=$(cpu_ticks "$pid")
      awk -v a="$before" -v b="$after" -v hz="$(getconf CLK_TCK)" 'BEGIN { exit !((b - a) / hz < 0.01) }' && break
    done
  done
}

# The fingerprint a server on PORT presents: SHA-1 over its certificate's DER.
served_fingerprint() {
  openssl s_client -connect "127.0.0.1:$1" </dev/null 2>/dev/null | openssl x509 -outform DER | sha1sum | cut -d' ' -f1
}

# --- runs ----------------------------------------------------------------------------------
# The engine alone: the bench sender to the bench receiver, SET's folder once.
engine_round() {
  local set="$1" count="$2" line ms peak
  settle "$engine_receiver_pid"
  rm -f "$program_work/receiver.phases"
  peak_reset "$engine_receiver_pid"
  cpu_mark "$engine_receiver_pid" "$program_work/engine.cpu"
  line=$("$sender" "${engine_args[@]}" --files "$program_work/$set" --phases "$program_work/sender.phases" \
    2>"$program_work/sender.err") || { cat "$program_work/sender.err" >&2; pelmora_die "the engine's send of $set failed: $line"; }
  read -r _ ms _ _ peak <<<"$line"
  [ "$(find "$engine_inbox" -maxdepth 1 -type f | wc -l)" -eq "$count" ] || pelmora_die "the bench receiver holds not all of $set"
  wait_up_to 5 test -s "$program_work/receiver.phases" || true
  note "engine_${set}_ms" "$ms"
  note "engine_${set}_sender_peak" "$peak"
  note "engine_${set}_receiver_peak" "$(peak_kib "$engine_receiver_pid")"
  note "engine_${set}_receiver_cpu_ms" "$(cpu_since "$program_work/engine.cpu")"
  cat "$program_work/sender.phases" "$program_work/receiver.phases" >"$program_work/engine_$set.phases" 2>/dev/null || true
  set_aside "$engine_inbox" "$program_work/received"
  sync
  pelmora_say "$(with_load "engine alone, $set: $ms ms")"
}

# The large file's references on loopback beside its rounds, as tools/bench receive and
# send take them for the engine: the disk's synced write, nginx receiving it from curl,
# and the slower of the two, which a sender cannot beat.
reference_round() {
  local file="$program_work/large/large.bin" disk nginx
  # Apart from the conversions, so that a failure ends the bench.
  disk=$(disk_synced_seconds "$program_work" "$(($(stat -c %s "$file") / 1048576))")
  nginx=$(nginx_put "$program_work" "$file")
  disk=$(awk -v s="$disk" 'BEGIN { printf "%.0f", s * 1000 }')
  nginx=$(awk -v s="$nginx" 'BEGIN { printf "%.0f", s * 1000 }')
  note disk_large_ms "$disk"
  note nginx_large_ms "$nginx"
  note lower_large_ms "$((disk > nginx ? disk : nginx))"
  pelmora_say "$(with_load "the disk, synced, large: $disk ms; nginx, large: $nginx ms")"
}

# The program receives SET's folder from the bench sender; with "watch", a second peer
# asks for info throughout and the event loop's worst stall is taken.
program_receive_round() {
  local set="$1" count="$2" watch="${3:-}" home="$program_work/receiving" line ms peak record fingerprint
  rm -rf "$home"
  record="{\\\"id\\\": \\\"$program_sender_record\\\", \\\"fingerprint\\\": \\\"$sender_fingerprint\\\", \\\"ip\\\": \\\"127.0.0.1\\\", \\\"port\\\": $PROGRAM_PORT, \\\"alias\\\": \\\"Bench\\\", \\\"deviceType\\\": \\\"desktop\\\", \\\"pairId\\\": \\\"$program_sender_pair_id\\\", \\\"allowUpload\\\": true, \\\"allowOverwrite\\\": true, \\\"hideDevice\\\": false}"
  program_home "$home" "\"devices\": [\"$record\"]"
  program_launch "$home"
  program_wait_started >/dev/null
  wait_up_to 60 grep -q 'Start-up done' "$program_log" || program_fail "no 'Start-up done' within 60 s"
  program_press Inbox
  fingerprint=$(served_fingerprint "$PROGRAM_PORT")
  [ "${#fingerprint}" -eq 40 ] || program_fail "could not read the program's certificate"
  settle "$program_pid" "$engine_receiver_pid"
  local info_pid="" stop="$program_work/info.stop"
  rm -f "$stop"
  # The frames drawn are counted in every round: each costs the one thread the uploads
  # are served on.
  probe 10 stall-reset >/dev/null
  if [ -n "$watch" ]; then
    /usr/bin/python3 "$PELMORA_LIB/info_latency.py" "$PROGRAM_PORT" "$stop" >"$program_work/info.out" &
    info_pid=$!
  fi
  local perf_pid=""
  if [ "$perf" = 1 ] && [ -n "$watch" ]; then
    # On the monotonic clock, the probe's: its long turns are cut out of the recording.
    # Unwound from the stack (DWARF): Qt and the C library keep no frame pointers.
    perf record --call-graph dwarf,16384 -F 400 -k monotonic -o "$program_work/perf.data" -p "$program_pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  cpu_mark "$program_pid" "$program_work/program.cpu"
  peak_reset "$program_pid"
  local finished=1 received
  line=$(timeout "$run_timeout" "$sender" --cert "$program_work/sender.crt" --key "$program_work/sender.key" \
    --port "$PROGRAM_PORT" --fingerprint "$fingerprint" --pair-id "$program_sender_record" \
    --files "$program_work/$set" --phases "$program_work/sender.phases" 2>"$program_work/sender.err") || finished=0
  if [ "$finished" = 1 ]; then
    read -r _ ms _ _ peak <<<"$line"
    local stats_wait=$((run_timeout / 4 + 10))
    wait_up_to "$stats_wait" grep -q '\[STATS\] receive' "$program_log" ||
      program_fail "the program logged no end of its receive within $stats_wait s"
  fi
  local frames drawing
  read -r _ _ frames drawing <<<"$(probe 10 frames)"
  note "frames_drawn_$set" "$frames"
  note "frames_drawing_ms_$set" "$drawing"
  cp "$program_probe/frames" "$PELMORA_BUILD_DIR/bench-program-frames-$set" 2>/dev/null || true
  if [ -n "$info_pid" ]; then
    touch "$stop"
    wait "$info_pid" || true
    local stall
    stall=$(probe 10 stall)
    note stall_ms "${stall##* }"
    probe 10 turns >/dev/null
    cp "$program_probe/turns" "$program_work/turns" 2>/dev/null || true
    note info_worst_ms "$(awk '{ print $2 }' "$program_work/info.out")"
    note info_failed "$(awk '{ print $8 }' "$program_work/info.out")"
  fi
  if [ -n "$perf_pid" ]; then
    kill -INT "$perf_pid" 2>/dev/null || true
    wait "$perf_pid" 2>/dev/null || true
  fi
  received=$(find "$home/.local/share/pelmora/Inbox" -type f ! -name '.*' | wc -l)
  if [ "$finished" = 0 ]; then
    # Too slow to finish: the figure is the bound, with how far it came.
    note "program_receive_${set}_unfinished" "$received"
    note "program_receive_${set}_ms" "$((run_timeout * 1000))"
    program_stop
    pelmora_say "$(with_load "pelmora did not receive $set within $run_timeout s: $received of $count files")"
    return 0
  fi
  [ "$received" -eq "$count" ] || program_fail "the program holds $received of $count files of $set"
  note "program_receive_${set}_ms" "$ms"
  note "program_receive_${set}_peak" "$(peak_kib "$program_pid")"
  note "program_receive_${set}_sender_peak" "$peak"
  note "program_receive_${set}_cpu_ms" "$(cpu_since "$program_work/program.cpu")"
  cp "$program_work/sender.phases" "$program_work/program_receive_$set.phases" 2>/dev/null || true
  program_stop
  set_aside "$home/.local/share/pelmora/Inbox" "$program_work/received"
  rm -rf "$home"
  sync
  pelmora_say "$(with_load "pelmora receives $set: $ms ms")"
}

# The program, paired with the second device, sends SET's folder to it: dropped on the
# window, then the device's card tapped. Timed from the tap to the program's end of
# the session in its log.
program_send_round() {
  local set="$1" count="$2" answer tapped_ms ended stats
  set_aside "$peer_inbox" "$program_work/received"
  log_from_end
  memory_point "$set" before
  answer=$(probe 10 "drop $program_work/$set")
  [[ "$answer" == *" dropped" ]] || program_fail "the drop did not reach the home page: $answer"
  answer=$(probe 310 "shown Clear")
  [[ "$answer" == *" shown "* ]] || program_fail "the selection did not show: $answer"
  note "program_drop_${set}_ms" "${answer##* }"
  memory_point "$set" selected
  settle "$program_pid" "$PEER_PID"
  peak_reset "$program_pid"
  peak_reset "$PEER_PID"
  cpu_mark "$program_pid" "$program_work/program.cpu"
  cpu_mark "$PEER_PID" "$program_work/peer.cpu"
  local perf_pid=""
  if [ "$notes_off" = 1 ]; then
    perf record -g -o "$program_work/send.perf.data" -p "$program_pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  answer=$(probe 10 "press $peer_alias")
  [[ "$answer" == *" pressed "* ]] || program_fail "could not tap the card: $answer"
  tapped_ms=${answer%% *}
  sent() { log_has '[STATS] send'; }
  if ! wait_up_to "$run_timeout" sent; then
    note "program_send_${set}_unfinished" "$(find "$peer_inbox" -maxdepth 1 -type f | wc -l)"
    note "program_send_${set}_ms" "$((run_timeout * 1000))"
    pelmora_say "$(with_load "pelmora did not send $set within $run_timeout s; no more sends")"
    send_stuck=1
    return 0
  fi
  stats=$(grep '\[STATS\] send' "$program_log" | tail -n 1)
  # The end is when the program logged it, not when the look above saw it: it looks
  # every 50 ms, a twentieth of a 1 GiB send.
  ended=$(log_line_epoch_ms "$stats") || program_fail "no time on the program's line: $stats"
  if [ -n "$perf_pid" ]; then
    kill -INT "$perf_pid" 2>/dev/null || true
    wait "$perf_pid" 2>/dev/null || true
  fi
  [[ "$stats" == *" $count ok, 0 failed"* ]] || program_fail "not every file of $set was sent: $stats"
  local received
  received=$(find "$peer_inbox" -maxdepth 1 -type f | wc -l)
  [ "$received" -eq "$count" ] || program_fail "the second device holds $received of $count files of $set"
  note "program_send_${set}_ms" "$((ended - tapped_ms))"
  note "program_send_${set}_session_ms" "$(sed -n 's/.* \([0-9]*\)ms, .*/\1/p' <<<"$stats")"
  note "program_send_${set}_peak" "$(peak_kib "$program_pid")"
  note "program_send_${set}_receiver_peak" "$(peak_kib "$PEER_PID")"
  note "program_send_${set}_cpu_ms" "$(cpu_since "$program_work/program.cpu")"
  note "program_send_${set}_receiver_cpu_ms" "$(cpu_since "$program_work/peer.cpu")"
  memory_point "$set" sent
  program_press "Clear Uploaded Files"
  answer=$(probe 310 "shown Add files")
  [[ "$answer" == *" shown "* ]] || program_fail "the selection was not cleared: $answer"
  memory_point "$set" cleared
  set_aside "$peer_inbox" "$program_work/received"
  sync
  pelmora_say "$(with_load "pelmora sends $set: $((ended - tapped_ms)) ms")"
}

# Where the program's memory stands at POINT of a send of SET: its resident KiB, and
# the KiB its allocator has in use and holds (the probe's heap), as
# "memory_SET_POINT RESIDENT/IN USE/HELD". The allocator's own account (malloc_info)
# and the kernel's (smaps) are kept beside the build for a closer look, in
# bench-program-memory/SET-POINT.xml and .smaps.
memory_point() {
  local answer heap kept="$PELMORA_BUILD_DIR/bench-program-memory"
  answer=$(probe 10 "heap $1-$2")
  heap=${answer#* heap }
  note "memory_${1}_$2" "$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")/${heap/ //}"
  mkdir -p "$kept"
  cp "$program_probe/$1-$2.xml" "$kept/" 2>/dev/null || true
  cp "/proc/$program_pid/smaps" "$kept/$1-$2.smaps" 2>/dev/null || true
}

# The program's time over its reference's in the round just taken, as NAME: a ratio of
# two figures (ENGINE and PROGRAM) taken one after the other, under the same load.
note_round_ratio() {
  local name="$1" ratio
  ratio=$(awk -v e="$2" -v p="$3" '
    $1 == e { a = $2 } $1 == p { b = $2 } END { if (a > 0 && b > 0) printf "%.4f", b / a }' "$program_work/figures")
  [ -n "$ratio" ] && note "$name" "$ratio"
}

# Milliseconds since the epoch of a program log line, from the local date and time it
# begins with ("2026-12-17 12:00:00.123[456] ...").
log_line_epoch_ms() {
  local day clock
  read -r day clock _ <<<"$1"
  [[ "$day" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ && "$clock" =~ ^[0-9:.]+$ ]] || return 1
  date -d "$day $clock" +%s%3N
}

# How many rounds SET gets of ROUNDS: the 20,000 files two at most, one each way round.
rounds_of() { if [ "$1" = many ] && [ "$2" -gt 2 ]; then echo 2; else echo "$2"; fi; }

# The reference for a send: the bench sender sends SET's folder to the second device
# over the same link, under the pairing it asked for (peer_engine_pair_id).
peer_engine_round() {
  local set="$1" count="$2" line ms peak received
  set_aside "$peer_inbox" "$program_work/received"
  sync
  settle "$program_pid" "$PEER_PID"
  peak_reset "$PEER_PID"
  cpu_mark "$PEER_PID" "$program_work/peer.cpu"
  line=$("$sender" --cert "$program_work/sender.crt" --key "$program_work/sender.key" --address "$PEER_ADDRESS" \
    --port "$PROGRAM_PORT" --fingerprint "$PEER_FINGERPRINT" --pair-id "$peer_engine_pair_id" \
    --files "$program_work/$set" --phases "$program_work/engine_peer_$set.phases" 2>"$program_work/sender.err") ||
    { cat "$program_work/sender.err" >&2; pelmora_die "the engine's send of $set to the second device failed: $line"; }
  read -r _ ms _ _ peak <<<"$line"
  received=$(find "$peer_inbox" -maxdepth 1 -type f | wc -l)
  [ "$received" -eq "$count" ] || pelmora_die "the second device holds $received of $count files of $set from the engine"
  note "engine_peer_${set}_ms" "$ms"
  note "engine_peer_${set}_sender_peak" "$peak"
  note "engine_peer_${set}_receiver_peak" "$(peak_kib "$PEER_PID")"
  note "engine_peer_${set}_receiver_cpu_ms" "$(cpu_since "$program_work/peer.cpu")"
  set_aside "$peer_inbox" "$program_work/received"
  sync
  pelmora_say "$(with_load "engine to the second device, $set: $ms ms")"
}

# Start-up over a store of ENTRIES history entries: until the server answers and the
# first frame is drawn; then, over a history, the inbox tab until its newest entry shows.
program_startup_round() {
  local entries="$1" home="$2" key="$3" started answer
  program_launch "$home"
  started=$(program_wait_started)
  wait_up_to 120 grep -q 'Start-up done' "$program_log" || program_fail "no 'Start-up done' within 120 s"
  note "startup_${key}_ms" "$started"
  if [ "$entries" -gt 0 ]; then
    answer=$(probe 310 "press-shown Inbox"$'\t'"entry-00000.bin")
    [[ "$answer" == *" shown "* ]] || program_fail "the inbox did not show its newest entry: $answer"
    note inbox_shown_ms "${answer##* }"
  fi
  note "startup_${key}_peak" "$(peak_kib "$program_pid")"
  program_stop
  pelmora_say "$(with_load "start-up over $entries entries: $started ms")"
}

# A support folder whose history holds ENTRIES entries (the newest "entry-00000.bin").
seed_history() {
  local home="$1" entries="$2"
  program_home "$home" ""
  /usr/bin/python3 - "$home/.local/share/pelmora/preferences.json" "$entries" <<'PY'
import datetime, json, sys
path, count = sys.argv[1], int(sys.argv[2])
store = json.load(open(path, encoding="utf-8"))
newest = datetime.datetime(2026, 12, 16, 12, 0, 0)
store["files"] = [json.dumps({
    "id": "%032x" % (i + 1), "fileName": "entry-%05d.bin" % i, "fileType": "other", "fileSize": 4096,
    "timestamp": (newest - datetime.timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%S.000Z"),
    "fingerprint": "0123456789abcdef0123456789abcdef01234567", "alias": "Bench", "unread": i < 50,
}) for i in range(count)]
json.dump(store, open(path, "w", encoding="utf-8"), indent=2)
PY
}

program_inside() {
  local files="$1" many="$2" size="$3" history="$4" rounds="$5"
  run_timeout="$6" perf="$7"
  local parts=" $8 "
  app="$PELMORA_BUILD_DIR/src/app/pelmora"
  sender="$PELMORA_BUILD_DIR/tests/transfer/send/bench_sender"
  probe_library="$PELMORA_BUILD_DIR/tests/app/libbench_probe.so"
  # shellcheck source=desk_peer.sh
  source "$PELMORA_LIB/desk_peer.sh"
  # On the build's own disk: a temporary folder might be a RAM disk. Globals, so that
  # the clean-up still sees them when it runs at exit.
  program_work="$(mktemp -d "$PELMORA_BUILD_DIR/bench-program.XXXXXX")"
  engine_receiver_pid=""
  # shellcheck disable=SC2317
  program_cleanup() {
    program_stop
    peer_stop
    [ -n "$engine_receiver_pid" ] && kill "$engine_receiver_pid" 2>/dev/null
    nginx_stop "$program_work"
    rm -rf "$program_work"
  }
  trap program_cleanup EXIT
  : >"$program_work/figures"
  mkfifo "$program_work/nap"
  exec {nap_fd}<>"$program_work/nap"
  if [[ "$parts" == *" receive "* || "$parts" == *" send "* ]]; then program_transfers "$files" "$many" "$size" "$rounds"; fi
  if [[ "$parts" == *" startup "* ]]; then program_startups "$history" "$rounds"; fi
  program_summary "$files" "$many" "$size" "$history" "$rounds"
}

# The engine alone, then the program receiving and sending each of the sets.
program_transfers() {
  local files="$1" many="$2" size="$3" rounds="$4" receiver="$PELMORA_BUILD_DIR/tests/transfer/receive/bench_receiver"
  local peer_program="$PELMORA_BUILD_DIR/tests/app/desk_peer"
  sets=(small) counts=("$files")
  if [ "$many" -gt 0 ]; then sets+=(many) counts+=("$many"); fi
  local mib=$((size / 1048576))
  [ $((mib * 1048576)) -eq "$size" ] || pelmora_die "--size must be a whole number of MiB"
  if [ "$size" -gt 0 ]; then sets+=(large) counts+=(1); fi

  pelmora_say "writing $files and $many files of 4 KiB and a $mib MiB file"
  mkdir -p "$program_work/small" "$program_work/many" "$program_work/large"
  # One stream cut into pieces: a process per file would take minutes for 20,000.
  head -c "$((files * 4096))" /dev/urandom | split -b 4096 -d -a 5 --additional-suffix=.bin - "$program_work/small/f"
  if [ "$many" -gt 0 ]; then
    head -c "$((many * 4096))" /dev/urandom | split -b 4096 -d -a 5 --additional-suffix=.bin - "$program_work/many/f"
  fi
  if [ "$size" -gt 0 ]; then head -c "$size" /dev/urandom >"$program_work/large/large.bin"; fi
  sync

  # --- the engine alone -------------------------------------------------------------------
  # It also writes the sender's identity, which the program is paired with below.
  mkdir -p "$program_work/support"
  engine_inbox="$program_work/support/Inbox"
  "$receiver" --support "$program_work/support" --sender-cert "$program_work/sender.crt" \
    --sender-key "$program_work/sender.key" --phases "$program_work/receiver.phases" \
    >"$program_work/receiver.out" 2>"$program_work/receiver.err" &
  engine_receiver_pid=$!
  wait_up_to 10 grep -qs '^ready ' "$program_work/receiver.out" ||
    { cat "$program_work/receiver.err" >&2; pelmora_die "the bench receiver did not start"; }
  local pair_id port
  read -r _ pair_id port <<<"$(grep -m1 '^ready ' "$program_work/receiver.out")"
  engine_args=(--cert "$program_work/sender.crt" --key "$program_work/sender.key" --port "$port"
    --fingerprint "$(served_fingerprint "$port")" --pair-id "$pair_id")
  sender_fingerprint=$(openssl x509 -in "$program_work/sender.crt" -outform DER | sha1sum | cut -d' ' -f1)
  program_sender_record=0123456789abcdef0123456789abcdef
  program_sender_pair_id=fedcba9876543210fedcba9876543210
  if [ "$size" -gt 0 ]; then nginx_start "$program_work" "$program_work/sender.crt" "$program_work/sender.key"; fi

  local i round set_rounds watch
  if [[ "$parts" == *" receive "* ]]; then
    for i in "${!sets[@]}"; do
      set_rounds=$(rounds_of "${sets[$i]}" "$rounds")
      watch=""
      [ "${sets[$i]}" = many ] && watch=watch
      # Each of the program's rounds beside its reference, so that both meet the same
      # load, and first in every other round: the disk is slower for whatever comes
      # later, as it fills and as the folders that were read grow.
      for round in $(seq 1 "$set_rounds"); do
        if [ $((round % 2)) = 1 ]; then
          engine_round "${sets[$i]}" "${counts[$i]}"
          program_receive_round "${sets[$i]}" "${counts[$i]}" "$watch"
        else
          program_receive_round "${sets[$i]}" "${counts[$i]}" "$watch"
          engine_round "${sets[$i]}" "${counts[$i]}"
        fi
        note_round_ratio "receive_time_ratio_${sets[$i]}" "engine_${sets[$i]}_ms" "program_receive_${sets[$i]}_ms"
        if [ "${sets[$i]}" = large ]; then
          reference_round
          note_round_ratio receive_nginx_ratio_large nginx_large_ms program_receive_large_ms
        fi
      done
    done
  elif [ "$size" -gt 0 ]; then
    # The sends have a reference of their own; the large file goes once to the bench
    # receiver, to tell what the link costs beside loopback.
    engine_round large 1
  fi
  kill "$engine_receiver_pid" 2>/dev/null || true
  engine_receiver_pid=""

  if [[ "$parts" == *" send "* ]]; then program_sends "$rounds" "$peer_program"; fi
}

program_sends() {
  local rounds="$1" peer_program="$2" i round answer
  peer_alias=Receiver send_stuck=0
  peer_start "pelmora-bench-peer-$$" "$peer_alias" "$peer_program" "$program_work" || pelmora_die "the second device did not start"
  peer_inbox=$(sed -n 's/^inbox //p' "$PEER_OUT" | head -n 1)
  mkdir -p "$peer_inbox"
  local home="$program_work/sending"
  program_home "$home" ""
  program_launch "$home"
  program_wait_started >/dev/null
  peer_say "pairing approve"
  program_press "$peer_alias *"
  program_press "Send Pairing Request"
  answer=$(probe 310 "shown $peer_alias")
  [[ "$answer" == *" shown "* ]] || program_fail "the paired card did not show: $answer"
  # The bench sender pairs with the device too (approved there as the program was).
  answer=$("$sender" --cert "$program_work/sender.crt" --key "$program_work/sender.key" --address "$PEER_ADDRESS" \
    --port "$PROGRAM_PORT" --fingerprint "$PEER_FINGERPRINT" --pair 2>"$program_work/sender.err") ||
    { cat "$program_work/sender.err" >&2; pelmora_die "the bench sender could not pair with the second device: $answer"; }
  peer_engine_pair_id=${answer#paired }
  for i in "${!sets[@]}"; do
    for round in $(seq 1 "$(rounds_of "${sets[$i]}" "$rounds")"); do
      [ "$send_stuck" = 1 ] && break
      # As the receives: beside its reference, and first in every other round. The
      # second device also meets its own history of the files, which the first round of
      # a set adds and the later ones replace.
      if [ $((round % 2)) = 1 ]; then
        peer_engine_round "${sets[$i]}" "${counts[$i]}"
        program_send_round "${sets[$i]}" "${counts[$i]}"
      else
        program_send_round "${sets[$i]}" "${counts[$i]}"
        [ "$send_stuck" = 1 ] && break
        peer_engine_round "${sets[$i]}" "${counts[$i]}"
      fi
      note_round_ratio "send_time_ratio_${sets[$i]}" "engine_peer_${sets[$i]}_ms" "program_send_${sets[$i]}_ms"
      if [ "${sets[$i]}" = large ]; then
        reference_round
        note_round_ratio send_lower_ratio_large lower_large_ms program_send_large_ms
      fi
    done
  done
  if [ "$perf" = 1 ] && [ "$send_stuck" = 0 ] && [[ " ${sets[*]} " == *" large "* ]]; then
    notes_off=1
    program_send_round large 1
    notes_off=0
    cp "$program_work/send.perf.data" "$PELMORA_BUILD_DIR/bench-program-send.perf.data" 2>/dev/null || true
    pelmora_say "the profile of a 1 GiB send: $PELMORA_BUILD_DIR/bench-program-send.perf.data"
  fi
  program_stop
  peer_stop
}

program_startups() {
  local history="$1" rounds="$2" round
  local empty="$program_work/start-empty" full="$program_work/start-history"
  program_home "$empty" ""
  seed_history "$full" "$history"
  # A first start makes the identity; the ones measured find it in the keyring.
  program_launch "$empty"
  program_wait_started >/dev/null
  program_stop
  program_launch "$full"
  program_wait_started >/dev/null
  program_stop
  for round in $(seq 1 "$rounds"); do
    program_startup_round 0 "$empty" empty
    program_startup_round "$history" "$full" history
  done
}

# The best of each figure with its round's load, the goals beside them, and where the
# time went when one is missed.
program_summary() {
  local files="$1" many="$2" size="$3" history="$4" rounds="$5" verdict=0
  awk -v files="$files" -v many="$many" -v size="$size" -v history="$history" -v rounds="$rounds" '
    # Times: the least; memory, stalls and latencies: the most.
    # Ratios of rounds: every one kept, for their median.
    $1 ~ /_ratio_/ { ratios[$1] = ratios[$1] (ratios[$1] == "" ? "" : " ") $2; next }
    # Memory at points of a send: the last round only.
    $1 ~ /^memory_/ { last[$1] = $2; next }
    { key = $1; v = $2 + 0
      worst = (key ~ /_peak$|^stall_ms$|^info_/)
      if (!(key in best) || (worst ? v > best[key] : v < best[key])) { best[key] = v; load[key] = $3 }
    }
    function has(k) { return k in best }
    function at(k) { return "[load " load[k] "]" }
    function mib(k) { return best[k] / 1024 }
    # " (not finished: K of N within the bound)" where a run was cut short.
    function cut(k, n) { return (k "_unfinished" in best ? sprintf(" (NOT FINISHED: %d of %d)", best[k "_unfinished"], n) : "") }
    function line(text, goal, ok) {
      printf "  %-58s %s%s\n", text, goal, (goal == "" ? "" : (ok ? "  met" : "  MISSED"))
      if (goal != "" && !ok) missed = 1
    }
    # The frames drawn while SET was received (the fewest of the rounds), over MS.
    function frames_line(set, ms) {
      if (!has("frames_drawn_" set)) return
      line(sprintf("frames drawn meanwhile: %d (%.1f a second), %.0f ms drawing them", best["frames_drawn_" set],
        best["frames_drawn_" set] / (ms / 1000), best["frames_drawing_ms_" set]), "", 1)
    }
    # "R/U/H" in KiB as MiB.
    function kib_triple(t,   v) { split(t, v, "/"); return sprintf("%.0f/%.0f/%.0f", v[1] / 1024, v[2] / 1024, v[3] / 1024) }
    function mbs(k) { return (best[k] > 0 ? size / (best[k] / 1000) / 1e6 : 0) }
    # The median of the ratios under k (each inverted with inverse), the rounds in of_rounds.
    function median(k, inverse,   n, v, i, j, t) {
      n = split(ratios[k], v, " "); of_rounds = ""
      for (i = 1; i <= n; i++) { if (inverse) v[i] = 1 / v[i]; of_rounds = of_rounds sprintf("%s%.2f", (i > 1 ? " " : ""), v[i]) }
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n == 0 ? 0 : (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2))
    }
    END {
      printf "real program benchmark: pelmora with its screens (offscreen, software renderer) beside the engine alone; best of %d rounds (the %d-file runs at most twice)\n", rounds, many
      if (has("program_receive_small_ms")) {
        print "receive (the bench sender, 4 uploads at a time, into each; the engine beside each round):"
        e = best["engine_small_ms"]; p = best["program_receive_small_ms"]
        line(sprintf("%d x 4 KiB: engine %.2f s %s", files, e / 1000, at("engine_small_ms")), "", 1)
        line(sprintf("%d x 4 KiB: pelmora %.2f s%s %s", files, p / 1000, cut("program_receive_small", files), at("program_receive_small_ms")),
          sprintf("%.2f x engine (goal <= 1.2), goal < 3 s", p / e), (p <= 1.2 * e && p < 3000))
        if ("receive_time_ratio_small" in ratios)
          line(sprintf("  pelmora over the engine, median of the rounds: %.2f (rounds: %s)", median("receive_time_ratio_small", 0), of_rounds), "", 1)
        if (has("program_receive_many_ms")) {
          e2 = best["engine_many_ms"]; p2 = best["program_receive_many_ms"]
          line(sprintf("%d x 4 KiB: engine %.2f s %s", many, e2 / 1000, at("engine_many_ms")), "", 1)
          line(sprintf("%d x 4 KiB: pelmora %.2f s%s %s", many, p2 / 1000, cut("program_receive_many", many), at("program_receive_many_ms")),
            sprintf("%.1f x its %d figure (goal <= 11), goal < 30 s", p2 / p, files), (p2 <= 11 * p && p2 < 30000))
          line(sprintf("event loop, worst stall: %d ms %s", best["stall_ms"], at("stall_ms")), "goal <= 50 ms", best["stall_ms"] <= 50)
          frames_line("many", p2)
          line(sprintf("second peer info, worst: %.1f ms, %d failed %s", best["info_worst_ms"], best["info_failed"], at("info_worst_ms")),
            "goal <= 100 ms", best["info_worst_ms"] <= 100 && best["info_failed"] == 0)
          line(sprintf("peak memory, pelmora receiving %d: %.1f MiB %s", many, mib("program_receive_many_peak"), at("program_receive_many_peak")),
            "goal < 120 MiB", mib("program_receive_many_peak") < 120)
        }
        if (has("program_receive_large_ms")) {
          e3 = mbs("engine_large_ms"); p3 = mbs("program_receive_large_ms")
          line(sprintf("%d MiB: engine %.1f MB/s %s", size / 1048576, e3, at("engine_large_ms")), "", 1)
          line(sprintf("%d MiB: pelmora %.1f MB/s %s", size / 1048576, p3, at("program_receive_large_ms")),
            sprintf("%.2f of the engine (goal >= 0.95)", p3 / e3), p3 >= 0.95 * e3)
          frames_line("large", best["program_receive_large_ms"])
          if ("receive_time_ratio_large" in ratios)
            line(sprintf("  pelmora of the engine, median of the rounds: %.2f (rounds: %s)", median("receive_time_ratio_large", 1), of_rounds), "", 1)
          if (has("nginx_large_ms")) {
            g = mbs("nginx_large_ms")
            line(sprintf("%d MiB: nginx %.1f MB/s (curl, on loopback) %s", size / 1048576, g, at("nginx_large_ms")),
              sprintf("pelmora %.2f of it (goal >= 0.95)", p3 / g), p3 >= 0.95 * g)
            if ("receive_nginx_ratio_large" in ratios)
              line(sprintf("  pelmora of nginx, median of the rounds: %.2f (rounds: %s)", median("receive_nginx_ratio_large", 1), of_rounds), "", 1)
          }
        }
        for (s = 1; s <= 3; s++) {
          set = (s == 1 ? "small" : (s == 2 ? "many" : "large"))
          if (!has("program_receive_" set "_peak")) continue
          line(sprintf("peak memory, %s: pelmora %.1f MiB %s, its sender %.1f MiB; engine receiver %.1f MiB, sender %.1f MiB",
            set, mib("program_receive_" set "_peak"), at("program_receive_" set "_peak"), mib("program_receive_" set "_sender_peak"),
            mib("engine_" set "_receiver_peak"), mib("engine_" set "_sender_peak")), "", 1)
          line(sprintf("pelmora CPU while receiving %s: %.2f s; the engine receiver %.2f s", set,
            best["program_receive_" set "_cpu_ms"] / 1000, best["engine_" set "_receiver_cpu_ms"] / 1000), "", 1)
        }
      }
      if (has("program_send_small_ms")) {
        print "send, to the second device on a veth link (pelmora: the folder dropped, the card tapped; engine: the bench sender, beside each round):"
        e = best["engine_peer_small_ms"]; e3 = mbs("engine_peer_large_ms"); p = best["program_send_small_ms"]
        line(sprintf("%d x 4 KiB: engine %.2f s %s", files, e / 1000, at("engine_peer_small_ms")), "", 1)
        line(sprintf("%d x 4 KiB: pelmora %.2f s%s from the tap (its session %.2f s) %s", files, p / 1000, cut("program_send_small", files),
          best["program_send_small_session_ms"] / 1000, at("program_send_small_ms")),
          sprintf("%.2f x engine (goal <= 1.2), goal < 3 s", p / e), (p <= 1.2 * e && p < 3000))
        if ("send_time_ratio_small" in ratios)
          line(sprintf("  pelmora over the engine, median of the rounds: %.2f (rounds: %s)", median("send_time_ratio_small", 0), of_rounds), "", 1)
        line(sprintf("  the drop until the selection showed: %.2f s", best["program_drop_small_ms"] / 1000), "", 1)
        if (has("program_send_many_ms")) {
          p2 = best["program_send_many_ms"]
          line(sprintf("%d x 4 KiB: engine %.2f s %s", many, best["engine_peer_many_ms"] / 1000, at("engine_peer_many_ms")), "", 1)
          line(sprintf("%d x 4 KiB: pelmora %.2f s%s from the tap (its session %.2f s) %s", many, p2 / 1000, cut("program_send_many", many),
            best["program_send_many_session_ms"] / 1000, at("program_send_many_ms")),
            sprintf("%.1f x its %d figure (goal <= 11), goal < 30 s", p2 / p, files), (p2 <= 11 * p && p2 < 30000))
          line(sprintf("  the drop until the selection showed: %.2f s", best["program_drop_many_ms"] / 1000), "", 1)
          line(sprintf("peak memory, pelmora sending %d: %.1f MiB %s", many, mib("program_send_many_peak"), at("program_send_many_peak")),
            "goal < 120 MiB", mib("program_send_many_peak") < 120)
        }
        if (has("program_send_large_ms")) {
          p3 = mbs("program_send_large_ms")
          line(sprintf("%d MiB: pelmora %.1f MB/s from the tap (its session %.2f s) %s", size / 1048576, p3,
            best["program_send_large_session_ms"] / 1000, at("program_send_large_ms")),
            sprintf("%.2f of the engine (goal >= 0.95)", p3 / e3), p3 >= 0.95 * e3)
          line(sprintf("%d MiB: engine %.1f MB/s %s", size / 1048576, e3, at("engine_peer_large_ms")), "", 1)
          if ("send_time_ratio_large" in ratios)
            line(sprintf("  pelmora of the engine, median of the rounds: %.2f (rounds: %s)", median("send_time_ratio_large", 1), of_rounds), "", 1)
          if (has("nginx_large_ms")) {
            g = mbs("nginx_large_ms"); d = mbs("disk_large_ms"); l = (g < d ? g : d)
            line(sprintf("  nginx %.1f MB/s (curl, on loopback), the disk %.1f MB/s (synced)", g, d),
              sprintf("pelmora %.2f of the lower (goal >= 0.9)", p3 / l), p3 >= 0.9 * l)
            if ("send_lower_ratio_large" in ratios)
              line(sprintf("  pelmora of the lower, median of the rounds: %.2f (rounds: %s)", median("send_lower_ratio_large", 1), of_rounds), "", 1)
          }
          # What the link costs: the same sender to the bench receiver on loopback.
          if (has("engine_large_ms"))
            line(sprintf("  the engine on loopback instead (the receive reference): %.1f MB/s", mbs("engine_large_ms")), "", 1)
          line(sprintf("peak memory, pelmora sending %d MiB: %.1f MiB %s", size / 1048576, mib("program_send_large_peak"),
            at("program_send_large_peak")), "goal < 100 MiB", mib("program_send_large_peak") < 100)
        }
        for (s = 1; s <= 3; s++) {
          set = (s == 1 ? "small" : (s == 2 ? "many" : "large"))
          if (!has("program_send_" set "_peak")) continue
          line(sprintf("peak memory, %s: pelmora %.1f MiB %s, the second device %.1f MiB; engine sender %.1f MiB, the second device %.1f MiB", set,
            mib("program_send_" set "_peak"), at("program_send_" set "_peak"), mib("program_send_" set "_receiver_peak"),
            mib("engine_peer_" set "_sender_peak"), mib("engine_peer_" set "_receiver_peak")), "", 1)
          line(sprintf("pelmora CPU while sending %s: %.2f s; the second device %.2f s (%.2f s receiving from the engine)", set,
            best["program_send_" set "_cpu_ms"] / 1000, best["program_send_" set "_receiver_cpu_ms"] / 1000,
            best["engine_peer_" set "_receiver_cpu_ms"] / 1000), "", 1)
          if (("memory_" set "_before") in last)
            line(sprintf("  pelmora MiB resident/heap in use/heap held, last round: before the drop %s, selected %s, sent %s, cleared %s",
              kib_triple(last["memory_" set "_before"]), kib_triple(last["memory_" set "_selected"]),
              kib_triple(last["memory_" set "_sent"]), kib_triple(last["memory_" set "_cleared"])), "", 1)
        }
      }
      if (has("startup_empty_ms")) {
        print "start-up (until the server answers and the first frame is drawn):"
        s0 = best["startup_empty_ms"]; s1 = best["startup_history_ms"]
        line(sprintf("empty history: %.2f s, peak %.1f MiB %s", s0 / 1000, mib("startup_empty_peak"), at("startup_empty_ms")), "", 1)
        line(sprintf("%d entries: %.2f s %s", history, s1 / 1000, at("startup_history_ms")),
          sprintf("%.2f x empty (goal <= 1.3)", s1 / s0), s1 <= 1.3 * s0)
        line(sprintf("inbox tab shown over %d entries: %d ms %s", history, best["inbox_shown_ms"], at("inbox_shown_ms")),
          "goal < 250 ms", best["inbox_shown_ms"] < 250)
        line(sprintf("peak memory over %d entries, inbox shown: %.1f MiB %s", history, mib("startup_history_peak"),
          at("startup_history_peak")), "goal < 120 MiB", mib("startup_history_peak") < 120)
      }
      print (missed ? "  GOALS MISSED" : "  goals met")
      exit (missed ? 1 : 0)
    }' "$program_work/figures" || verdict=$?
  if [ "$verdict" -ne 0 ]; then
    if [ -f "$program_work/engine_small.phases" ]; then
      printf "where the time went (the engine alone, the %s-file run: sender, then receiver):\n" "$files"
      cat "$program_work/engine_small.phases"
      printf "the bench sender's view of pelmora receiving the %s-file run:\n" "$files"
      cat "$program_work/program_receive_small.phases" 2>/dev/null || printf "  (no breakdown was written)\n"
    fi
    local set
    for set in small large; do
      [ -f "$program_work/engine_peer_$set.phases" ] || continue
      printf "where the time of the engine sending %s to the second device went (its last round):\n" "$set"
      cat "$program_work/engine_peer_$set.phases"
    done
    if [ -f "$program_work/turns" ]; then
      printf "the event loop's longest turns while receiving the %s-file run:\n" "$many"
      cp "$program_work/turns" "$PELMORA_BUILD_DIR/bench-program-receive.turns" 2>/dev/null || true
      local recorded=()
      [ -f "$program_work/perf.data" ] && recorded=("$program_work/perf.data")
      /usr/bin/python3 "$PELMORA_LIB/long_turns.py" "$program_work/turns" "${recorded[@]}" | sed 's/^/  /'
    fi
    if [ -f "$program_work/perf.data" ]; then
      # Kept beside the build for a closer look (perf report -i ...).
      cp "$program_work/perf.data" "$PELMORA_BUILD_DIR/bench-program-receive.perf.data" 2>/dev/null || true
      printf "pelmora's time by library while receiving the %s-file run (perf):\n" "$many"
      perf report -i "$program_work/perf.data" --no-children --sort dso --stdio 2>/dev/null |
        grep -E '^ +[0-9]' | head -n 12
      printf "pelmora's own time while receiving the %s-file run (perf, self time, top 25):\n" "$many"
      perf report -i "$program_work/perf.data" --no-children --sort symbol --stdio 2>/dev/null |
        grep -E '^ +[0-9]' | head -n 25 | cut -c1-120
    elif [ "$many" -gt 0 ]; then
      printf "  (run with --perf for pelmora's own profile during the %s-file receive)\n" "$many"
    fi
  fi
  return "$verdict"
}
