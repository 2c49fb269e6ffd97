#!/usr/bin/env bash
# Runs one test ("$@") in namespaces and buses of its own (isolated.sh), nested in
# those tools/test runs the suite in. For the tests of the real program: it takes an
# inhibitor from whatever logind the system bus has, shows its tray icon to whatever
# watcher and asks whatever portal there is, its X session's accessibility bus owns a
# name, and it serves on its port; on buses and a network of their own these tests run
# beside each other and beside the tests whose fakes own and count those names.
#
# Inside tools/test we are root in our namespaces already, so no user namespace is
# needed. exec all the way: CTest's timeout then ends unshare itself, and with it
# (--kill-child) every process of the test.
set -euo pipefail
# Its home is a fresh one too, whatever tools/test was given.
exec env -u PELMORA_PROFILE_DIR unshare --net --mount --pid --fork --kill-child --mount-proc \
  bash "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/isolated.sh" "$@"
