#!/usr/bin/env bash
# A host on the LAN asks the real program to pair with a certificate of its own making,
# waits for the pairing page and hangs up: the page closes itself, the program lives on,
# and a device that asks next is still served and paired on the page.
# Run by CTest: pairing_hang_up.sh <tools/lib> <pelmora> <desk_peer> <profile>.
source "$(dirname "${BASH_SOURCE[0]}")/two_devices.sh" "$@"

peer_start_nearby "Lab Laptop"
program_start
peer_wait 0 "^seen $PROGRAM_FINGERPRINT\$" 30 >/dev/null || fail "the peer did not find the program"

# The stranger speaks from the peer's host, with nothing but a throw-away certificate.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=stranger \
  -keyout "$WORK/stranger.key" -out "$WORK/stranger.crt" 2>/dev/null || fail "no certificate for the stranger"
cat >"$WORK/stranger.py" <<'PY'
import hashlib, json, socket, ssl, sys
address, port, cert, key = sys.argv[1:]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.load_cert_chain(cert, key)
der = ssl.PEM_cert_to_DER_cert(open(cert, encoding="ascii").read())
body = json.dumps({"info": {"alias": "Stranger", "deviceModel": "Linux", "deviceType": "linux",
                            "fingerprint": hashlib.sha1(der).hexdigest(), "port": 41284, "version": "F10"},
                   "pairId": "00cc"}).encode()
link = context.wrap_socket(socket.create_connection((address, int(port)), timeout=30))
link.sendall(b"POST /darova/tarvel/pair HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\n"
             b"Content-Length: %d\r\n\r\n" % (address.encode(), len(body)) + body)
print("ready", flush=True)
sys.stdin.readline()
link.close()
print("hung up", flush=True)
PY
# Ready once it has asked; it hangs up when told to.
helper_start stranger ip netns exec "$PEER_NS" /usr/bin/python3 "$WORK/stranger.py" \
  "$DESK_ADDRESS" "$(stored port | sed 's/^null$/41284/')" "$WORK/stranger.crt" "$WORK/stranger.key"
show_on_fail stranger "$WORK/stranger.err"
wait_for_name Approve 30 || fail "no pairing page for the stranger: $(showing_names)"
showing_names | cut -f2 | grep -qxF Stranger || fail "the page does not name the stranger: $(showing_names)"

[ "$(helper_ask stranger hang-up)" = "hung up" ] || fail "the stranger did not hang up"
wait_for_name_gone Approve 30 || fail "the pairing page stayed after the stranger hung up"
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended when the stranger hung up"
[ "$(stored devices)" = null ] || [ "$(stored devices)" = "[]" ] || fail "the stranger was stored: $(stored devices)"
echo "the page closed itself when the stranger hung up"

# Still serving: the next request is answered, its page shown and approved.
pair_on_page
program_stop
echo "the program went on serving: the peer is paired"
