# shellcheck shell=bash
# `tools/bench send`: our sender to our receiver, each a process of its own, for one
# large file and for many small files in one session, beside curl uploading the large
# file to nginx and the disk's synced write rate. Sourced by tools/bench, which provides
# bench_install, bench_build, rate, the pelmora_* helpers and those of bench_cpu.sh and
# bench_transfer.sh.

bench_send() {
  local size=$((1024 * 1024 * 1024)) count=2000 small=4096 rounds=3
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size="$2"; shift 2 ;;
      --files) count="$2"; shift 2 ;;
      --rounds) rounds="$2"; shift 2 ;;
      *) usage ;;
    esac
  done
  bench_install nginx curl openssl
  bench_build bench_receiver bench_sender
  bench_isolated bash "$SELF" __send-inside "$size" "$count" "$small" "$rounds"
}

send_inside() {
  local size="$1" count="$2" small="$3" rounds="$4"
  local receiver="$PELMORA_BUILD_DIR/tests/transfer/receive/bench_receiver"
  local sender="$PELMORA_BUILD_DIR/tests/transfer/send/bench_sender"
  # On the build's own disk: a temporary folder might be a RAM disk. Globals, so that
  # the clean-up still sees them when it runs at exit.
  send_work="$(mktemp -d "$PELMORA_BUILD_DIR/bench-send.XXXXXX")"
  send_receiver_pid=""
  local work="$send_work"
  # shellcheck disable=SC2317
  send_cleanup() {
    [ -n "$send_receiver_pid" ] && kill "$send_receiver_pid" 2>/dev/null
    nginx_stop "$send_work"
    rm -rf "$send_work"
  }
  trap send_cleanup EXIT

  local mib=$((size / 1048576))
  [ $((mib * 1048576)) -eq "$size" ] || pelmora_die "--size must be a whole number of MiB"
  pelmora_say "writing a $mib MiB source file and $count files of $small bytes"
  mkdir -p "$work/large" "$work/small"
  head -c "$size" /dev/urandom >"$work/large/large.bin"
  # One stream cut into pieces: a process per file would take minutes for 20,000.
  head -c "$((count * small))" /dev/urandom |
    split -b "$small" -d -a 5 --additional-suffix=.bin - "$work/small/f"
  sync

  mkdir -p "$work/support"
  "$receiver" --support "$work/support" --sender-cert "$work/sender.crt" --sender-key "$work/sender.key" \
    --phases "$work/receiver.phases" >"$work/receiver.out" 2>"$work/receiver.err" &
  send_receiver_pid=$!
  local receiver_pid=$send_receiver_pid ready=""
  for _ in $(seq 1 200); do
    ready="$(grep -m1 '^ready ' "$work/receiver.out" 2>/dev/null || true)"
    [ -n "$ready" ] && break
    kill -0 "$receiver_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$ready" ] || { cat "$work/receiver.err" >&2; pelmora_die "the receiver did not start"; }
  local pair_id port
  read -r _ pair_id port <<<"$ready"
  # The receiver's fingerprint, which the sender pins: SHA-1 over its certificate's DER.
  local fingerprint
  fingerprint=$(openssl s_client -connect "127.0.0.1:$port" </dev/null 2>/dev/null |
    openssl x509 -outform DER | sha1sum | cut -d' ' -f1)
  [ "${#fingerprint}" -eq 40 ] || pelmora_die "could not read the receiver's certificate"

  nginx_start "$work" "$work/sender.crt" "$work/sender.key"

  local args=(--cert "$work/sender.crt" --key "$work/sender.key" --port "$port" --fingerprint "$fingerprint"
    --pair-id "$pair_id")
  local round seconds done_line ms peak received verdict=0
  local disk_rates=() nginx_rates=() ours_rates=() small_times=() best_ms=0 loads=()
  # CPU nanoseconds a byte of each side for the large file, per round.
  local sender_cpu=() receiver_cpu=()
  # Peak memory (KiB) of each side, for the large file and for the small files apart:
  # the receiver's high-water mark is reset before each run (clear_refs).
  local sender_large=0 sender_small=0 receiver_large=0 receiver_small=0
  for round in $(seq 1 "$rounds"); do
    disk_rates+=("$(rate "$size" "$(disk_synced_seconds "$work" "$mib")")")
    seconds=$(nginx_put "$work" "$work/large/large.bin")
    nginx_rates+=("$(rate "$size" "$seconds")")

    # Timed by the sender from the offer to the end of the session.
    peak_reset "$receiver_pid"
    cpu_mark "$receiver_pid" "$work/receiver.cpu"
    done_line=$(counted "$work/sender.cpu" -- "$sender" "${args[@]}" --files "$work/large" 2>"$work/sender.err") ||
      { cat "$work/sender.err" >&2; pelmora_die "sending the large file failed: $done_line"; }
    receiver_cpu+=("$(ns_a_byte "$(cpu_since "$work/receiver.cpu")" "$size")")
    sender_cpu+=("$(ns_a_byte "$(cat "$work/sender.cpu")" "$size")")
    read -r _ ms _ _ peak <<<"$done_line"
    [ "$peak" -gt "$sender_large" ] && sender_large=$peak
    peak=$(peak_kib "$receiver_pid")
    [ "$peak" -gt "$receiver_large" ] && receiver_large=$peak
    cmp -s "$work/large/large.bin" "$work/support/Inbox/large.bin" || pelmora_die "the received file differs"
    ours_rates+=("$(rate "$size" "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')")")
    rm -f "$work/support/Inbox/large.bin"
    sync

    rm -f "$work/receiver.phases"
    peak_reset "$receiver_pid"
    done_line=$("$sender" "${args[@]}" --files "$work/small" --phases "$work/sender.phases" 2>"$work/sender.err") ||
      { cat "$work/sender.err" >&2; pelmora_die "sending the small files failed: $done_line"; }
    read -r _ ms _ _ peak <<<"$done_line"
    [ "$peak" -gt "$sender_small" ] && sender_small=$peak
    received=$(find "$work/support/Inbox" -maxdepth 1 -name 'f*.bin' | wc -l)
    [ "$received" -eq "$count" ] || pelmora_die "the receiver holds $received of $count small files"
    small_times+=("$ms")
    phases_written "$work/receiver.phases" || true
    peak=$(peak_kib "$receiver_pid")
    [ "$peak" -gt "$receiver_small" ] && receiver_small=$peak
    if [ "${#small_times[@]}" -eq 1 ] || [ "$ms" -le "$best_ms" ]; then
      best_ms=$ms
      cat "$work/sender.phases" "$work/receiver.phases" >"$work/best.phases" 2>/dev/null || true
    fi
    set_aside "$work/support/Inbox" "$work/received"
    sync
    loads+=("$(machine_load)")
    pelmora_say "round $round: disk ${disk_rates[-1]}, nginx ${nginx_rates[-1]}, pelmora ${ours_rates[-1]} MB/s;" \
      "$count small files in $ms ms [load ${loads[-1]}]; CPU ns a byte of the large file: sender ${sender_cpu[-1]}," \
      "receiver ${receiver_cpu[-1]}"
  done

  # The best round of each: other work on the machine only ever slows a round down.
  awk -v size="$mib" -v rounds="$rounds" -v count="$count" -v small="$small" -v disk="${disk_rates[*]}" \
    -v nginx="${nginx_rates[*]}" -v ours="${ours_rates[*]}" -v times="${small_times[*]}" \
    -v sender_large="$sender_large" -v sender_small="$sender_small" \
    -v receiver_large="$receiver_large" -v receiver_small="$receiver_small" -v loads="${loads[*]}" \
    -v sender_cpu="${sender_cpu[*]}" -v receiver_cpu="${receiver_cpu[*]}" '
    # The best (most, or least) of a list; the load of that round in best_load.
    function best(list,   n, i, v, m, l) {
      n = split(list, v, " "); split(loads, l, " "); m = 0
      for (i = 1; i <= n; i++) if (v[i] + 0 > m) { m = v[i] + 0; best_load = l[i] }
      return m
    }
    # The median over the rounds of ours / the lower of disk and nginx in that round;
    # the rounds ratios, in order, in `ratios`.
    function median_ratio(a, b, c,   n, i, x, y, z, r, j, t) {
      n = split(a, x, " "); split(b, y, " "); split(c, z, " "); ratios = ""
      for (i = 1; i <= n; i++) {
        r[i] = x[i] / (y[i] + 0 < z[i] + 0 ? y[i] : z[i]); ratios = ratios sprintf("%s%.2f", (i > 1 ? " " : ""), r[i])
      }
      for (i = 2; i <= n; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      return (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2)
    }
    function least(list,   n, i, v, m, l) {
      n = split(list, v, " "); split(loads, l, " "); m = v[1] + 0; best_load = l[1]
      for (i = 2; i <= n; i++) if (v[i] + 0 < m) { m = v[i] + 0; best_load = l[i] }
      return m
    }
    BEGIN {
      d = best(disk); dl = best_load; g = best(nginx); gl = best_load; o = best(ours); ol = best_load
      t = least(times) / 1000; tl = best_load
      # The peaks are of all rounds: the range of their loads.
      n = split(loads, l, " "); lo = l[1] + 0; hi = lo
      for (i = 2; i <= n; i++) { if (l[i] + 0 < lo) lo = l[i] + 0; if (l[i] + 0 > hi) hi = l[i] + 0 }
      lower = (d < g ? d : g)
      printf "send benchmark over HTTPS on loopback, sender and receiver in processes of their own, best of %d rounds\n", rounds
      printf "  disk, synced (dd conv=fsync):          %8.1f MB/s [load %s]\n", d, dl
      printf "  nginx (curl PUT of %d MiB):           %8.1f MB/s [load %s]\n", size, g, gl
      printf "  pelmora sender to receiver, %d MiB:   %8.1f MB/s [load %s]\n", size, o, ol
      printf "  ratio to nginx:                        %8.2f\n", o / g
      printf "  ratio to the lower of disk and nginx:  %8.2f (goal >= 0.90)\n", o / lower
      # Each round takes the three one after another: a ratio within a round compares
      # figures taken under the same load, steadier than the best of each apart.
      printf "  the same, median of the rounds:        %8.2f (rounds: %s)\n", median_ratio(ours, disk, nginx), ratios
      printf "  %d files of %d bytes in one session:  %8.2f s, %.0f files/s (goal < %.1f s) [load %s]\n", count, small, t, count / t, count * 0.0015, tl
      printf "  peak memory, %d MiB file:            sender %6.1f MiB, receiver %6.1f MiB (goal < 100) [load %s to %s]\n", size,
        sender_large / 1024, receiver_large / 1024, lo, hi
      printf "  peak memory, %d small files:         sender %6.1f MiB, receiver %6.1f MiB (goal < 100) [load %s to %s]\n", count,
        sender_small / 1024, receiver_small / 1024, lo, hi
      # The least of the rounds: other work only ever adds to it.
      printf "  CPU ns a byte, %d MiB file, least of the rounds: sender %.2f, receiver %.2f\n", size,
        least(sender_cpu), least(receiver_cpu)
      # Goals: 2,000 small files in 3 s, and so on in proportion.
      goal = count * 0.0015
      peak = sender_large; if (sender_small > peak) peak = sender_small
      if (receiver_large > peak) peak = receiver_large
      if (receiver_small > peak) peak = receiver_small
      ok = (o / lower >= 0.9 && t < goal && peak / 1024 < 100)
      print (ok ? "  goals met" : "  GOALS MISSED")
      exit (ok ? 0 : 1)
    }' || verdict=$?
  printf "where the time of the fastest small-file round went:\n"
  cat "$work/best.phases" 2>/dev/null || printf "  (no breakdown was written)\n"
  return "$verdict"
}
