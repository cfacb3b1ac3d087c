#!/bin/bash
# Builds hidraw_proof (no sanitizers) and runs it in the uhidvm guest against
# the emulated adapter, behind the real hidraw, hidapi and udev path:
#   1. the whole proof as root (hot-plug, check-out, commands, time-outs, replug);
#   2. with the udev monitor's events withheld: unplug and plug are still
#      announced, once each, by the periodic listing of the devices;
#   3. as an unprivileged user: the check-out fails with the permission message;
#   4. with udevd: which lines of packaging/70-quorvel-adapter.rules tag the
#      adapter's node with uaccess.
# Exits non-zero when any part fails. Works from a clone anywhere, /tmp
# included; needs the harness beside the repository, at ../shared/uhidvm.
#
# Knobs: QUORVEL_PROOF_BUILD (build dir, default <repo>/build-vm-proof; it must
# lie inside the repository, which the guest sees), UHIDVM_DIR (the harness,
# default <repo>/../shared/uhidvm), and the UHIDVM_* of run-in-vm.sh.
set -u

if [ "${UHIDVM:-}" = 1 ]; then
  # --- in the guest ----------------------------------------------------------
  proof=$1 rules=$2
  failed=0
  echo "=== hidraw_proof as root"
  "$proof" || failed=1

  echo "=== hidraw_proof with the udev monitor's events withheld"
  "$proof" --without-events || failed=1

  echo "=== hidraw_proof as an unprivileged user (nobody)"
  ls -l /dev/hidraw*
  setpriv --reuid=65534 --regid=65534 --clear-groups "$proof" --expect-no-access || failed=1

  if [ -S /run/udev/control ]; then
    echo "=== udev rule"
    mkdir -p /run/udev/rules.d
    replug() {
      echo unplug > "$UHIDVM_ADAPTER_CTL"
      udevadm settle --timeout=10
      echo plug > "$UHIDVM_ADAPTER_CTL"
      for _ in $(seq 50); do ls /dev/hidraw* >/dev/null 2>&1 && break; sleep 0.1; done
      udevadm settle --timeout=10
    }
    tagged() {
      local node
      node=$(ls /dev/hidraw* | head -n 1)
      udevadm info --query=property --name="$node" | grep -E '^(DEVNAME|TAGS|CURRENT_TAGS)='
      udevadm info --query=property --name="$node" | grep -q '^CURRENT_TAGS=.*:uaccess:'
    }
    check() {  # check EXPECTED WHAT
      if [ "$1" = "$3" ]; then echo "PASS: $2"; else echo "FAIL: $2"; failed=1; fi
    }
    replug
    tagged && t=yes || t=no
    check no "without the rule the node has no uaccess tag" "$t"

    grep 'ATTRS{idVendor}' "$rules" > /run/udev/rules.d/70-quorvel-adapter.rules
    udevadm control --reload
    replug
    tagged && t=yes || t=no
    check no "the USB line alone does not match a uhid adapter (no USB parent)" "$t"

    cp "$rules" /run/udev/rules.d/70-quorvel-adapter.rules
    udevadm control --reload
    replug
    tagged && t=yes || t=no
    check yes "the whole rule tags the adapter's node with uaccess" "$t"
    node=$(ls /dev/hidraw* | head -n 1)
    udevadm test "/sys/class/hidraw/${node#/dev/}" 2>&1 | grep -E '70-quorvel-adapter.rules|73-seat-late.rules' | head -n 5
  else
    echo "=== udev rule: not checked (no udevd in the guest)"
  fi
  exit "$failed"
fi

# --- on the host ---------------------------------------------------------------
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QUORVEL_PROOF_BUILD:-$root/build-vm-proof}
uhidvm=${UHIDVM_DIR:-$root/../shared/uhidvm}
if [ ! -x "$uhidvm/run-in-vm.sh" ]; then
  echo "run_vm_proof.sh: no uhidvm harness at $uhidvm (set UHIDVM_DIR)" >&2
  exit 1
fi
uhidvm=$(cd "$uhidvm" && pwd)
mkdir -p "$build" && build=$(cd "$build" && pwd) || exit 1
case "$build/" in "$root"/*) ;; *)
  echo "run_vm_proof.sh: the build dir $build must lie inside $root" >&2; exit 1 ;; esac

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_SANITIZE=OFF -DQUORVEL_WERROR=OFF -DQUORVEL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null ||
  exit 1
cmake --build "$build" --target hidraw_proof || exit 1

# The guest sees the host's /tmp only below its current directory (the
# repository), so the harness runs from a copy in the build dir; its kernel
# and initramfs stay cached in the harness's own folder when that is writable.
harness=$build/uhidvm
mkdir -p "$harness" && cp -p "$uhidvm"/*.sh "$uhidvm"/*.py "$harness"/ || exit 1
export UHIDVM_WORK=${UHIDVM_WORK:-$uhidvm}

export UHIDVM_OUT=${UHIDVM_OUT:-$build/vm-out}
export UHIDVM_TIMEOUT=${UHIDVM_TIMEOUT:-150}
cd "$root" || exit 1
exec "$harness/run-in-vm.sh" /bin/bash "$here/run_vm_proof.sh" \
  "$build/tests/platform/hidraw_proof" "$root/packaging/70-quorvel-adapter.rules"
