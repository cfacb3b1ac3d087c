#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the whole test suite
# and clang-tidy over src/ and web/core (scripts/clang-tidy.sh), builds the
# libFuzzer targets and runs each for a few seconds, proves the real hidraw path,
# hot-plug and the udev rule in a small VM against the emulated adapter
# (tests/platform/run_vm_proof.sh, which needs the uhidvm harness beside the
# repository, at ../shared/uhidvm), runs the web page's tests
# (scripts/test-web.sh, ESLint first), builds the Debian package and checks it
# (scripts/package-check.sh; set QUORVEL_SKIP_PACKAGE_CHECK=1 to leave that
# out), and last checks that the C++ files are formatted
# (scripts/check-format.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="${QUORVEL_TEST_BUILD_DIR:-$root/build-test}"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300

# With the test build's compile commands; any finding fails.
QUORVEL_TIDY_JOBS="$(nproc)" "$root/scripts/clang-tidy.sh" "$build"

# The fuzz targets build against the same sources, so a layout change cannot
# break them unseen; a short run per target is enough for that.
FUZZ_BUILD_DIR="${QUORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}" \
  "$root/fuzz/run.sh" "${QUORVEL_FUZZ_SECONDS:-5}"

"$root/tests/platform/run_vm_proof.sh"

# The web page: ESLint over web/, the core as WebAssembly under Node, the
# page in headless Chromium, and over WebHID in the VM (browser tests skip,
# saying why, where Chromium cannot start).
QUORVEL_WEB_DESKTOP_BUILD="$build" "$root/scripts/test-web.sh"

if [ "${QUORVEL_SKIP_PACKAGE_CHECK:-}" != 1 ]; then
  unset ASAN_OPTIONS UBSAN_OPTIONS QT_QPA_PLATFORM
  "$root/scripts/package-check.sh"
fi

"$root/scripts/check-format.sh"
