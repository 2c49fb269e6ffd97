# shellcheck shell=bash
# What the transfer benchmarks share: the references they are measured against, the
# memory a side holds, and the received files set aside between rounds. Sourced by
# tools/bench, which provides now, elapsed and bench_cpu.sh's counted.
#
#   disk_synced_seconds DIR MIB    seconds to write MIB MiB into DIR and sync them at
#                                  the end, as the receiver syncs each file
#   nginx_start DIR CERT KEY       nginx serving HTTPS on 127.0.0.1:$NGINX_PORT with
#                                  CERT and KEY from DIR/nginx, a PUT's body written
#                                  to a file on the same disk (WebDAV); its worker's
#                                  PID in nginx_worker
#   nginx_stop DIR                 stops the nginx of DIR, if one runs
#   nginx_put DIR FILE             seconds of curl uploading FILE to that nginx, the
#                                  stored copy checked and removed; curl's CPU
#                                  milliseconds in DIR/nginx/curl.cpu
#   peak_kib PID                   the high-water mark of PID's resident memory, in KiB
#   peak_reset PID                 a new high-water mark from now (where the kernel
#                                  refuses, the mark counts from the start)
#   phases_written FILE            waits up to 5 s for a receiver's breakdown of where
#                                  its time went, which it writes once its session has
#                                  ended, just after its last answer
#   set_aside DIR KEPT             empties DIR for the next round: its files move into
#                                  a new folder under KEPT, but for those over 1 MiB,
#                                  which are deleted

NGINX_PORT=18443

disk_synced_seconds() {
  local dir="$1" mib="$2" start end
  start=$(now)
  dd if=/dev/zero of="$dir/dd.bin" bs=1M count="$mib" conv=fsync status=none
  end=$(now)
  rm -f "$dir/dd.bin"
  sync
  elapsed "$start" "$end"
}

nginx_start() {
  local dir="$1/nginx" cert="$2" key="$3" _
  mkdir -p "$dir/root" "$dir/body"
  cat >"$dir/nginx.conf" <<NGINX
# The workers write into the benchmark's own folder, which only we may enter.
user root;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events {}
http {
  access_log off;
  client_max_body_size 0;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT ssl;
    ssl_certificate $cert;
    ssl_certificate_key $key;
    root $dir/root;
    location /put/ { dav_methods PUT; create_full_put_path on; }
  }
}
NGINX
  nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf"
  nginx_worker=""
  for _ in $(seq 1 100); do
    [ -s "$dir/nginx.pid" ] && nginx_worker=$(pgrep -P "$(cat "$dir/nginx.pid")" | head -n 1)
    [ -n "$nginx_worker" ] && return 0
    sleep 0.05
  done
  pelmora_die "nginx started no worker"
}

nginx_stop() {
  local pid_file="$1/nginx/nginx.pid"
  if [ -f "$pid_file" ]; then kill "$(cat "$pid_file")" 2>/dev/null || true; fi
}

nginx_put() {
  local dir="$1/nginx" file="$2" result status seconds
  result=$(counted "$dir/curl.cpu" -- curl -sk -H 'Expect:' -T "$file" -o /dev/null \
    -w '%{http_code} %{time_total}' "https://127.0.0.1:$NGINX_PORT/put/out.bin")
  read -r status seconds <<<"$result"
  if [ "$status" != 201 ] && [ "$status" != 204 ]; then
    cat "$dir/error.log" >&2
    pelmora_die "nginx answered $status"
  fi
  [ "$(stat -c %s "$dir/root/put/out.bin")" -eq "$(stat -c %s "$file")" ] || pelmora_die "nginx stored a different size"
  rm -rf "$dir/root/put"
  sync
  echo "$seconds"
}

phases_written() {
  local _
  for _ in $(seq 1 100); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
peak_reset() { echo 5 2>/dev/null >"/proc/$1/clear_refs" || true; }

# Moved rather than deleted: on ext4 without a journal each new file skips the inodes
# freed in the last minutes, which would slow the next round's small files by up to
# half, and whichever side ran after the deletion.
set_aside() {
  local dir="$1" kept="$2"
  [ -d "$dir" ] || return 0
  find "$dir" -type f -size +1M -delete
  mkdir -p "$kept"
  mv "$dir" "$(mktemp -d "$kept/XXXXXX")/"
  mkdir -p "$dir"
}
