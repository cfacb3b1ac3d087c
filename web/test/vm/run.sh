#!/usr/bin/env bash
# The built page against the emulated adapter behind the kernel's hidraw
# path, in the uhidvm guest: Chromium there is granted the adapter by policy
# and runs web/test/vm/guest.mjs. Needs the harness beside the repository
# (../shared/uhidvm), the tests' build of the site and the reference results
# (scripts/test-web.sh makes both); takes about two minutes on an idle
# machine, several times that on a busy one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
harness="${UHIDVM_DIR:-$root/../shared/uhidvm}"
site="${QUORVEL_WEB_TEST_SITE:-$root/build-web/test-site}"
port=8765
if [ ! -x "$harness/run-in-vm.sh" ]; then
  echo "web VM test skipped: no uhidvm harness at $harness"
  exit 0
fi
cd "$root"
export UHIDVM_OUT="$root/build-web/vm-out"
mkdir -p "$UHIDVM_OUT"
UHIDVM_TIMEOUT="${UHIDVM_TIMEOUT:-900}" UHIDVM_MEM="${UHIDVM_MEM:-2048}" \
  "$harness/run-in-vm.sh" "$harness/webhid-guest.sh" "$site" "$port" \
  /usr/bin/node "$root/web/test/vm/guest.mjs" "$port" "$root/build-web/reference/reference.json"
