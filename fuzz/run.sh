#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#   fuzz/run.sh [SECONDS]      seconds per target (default 30, or $FUZZ_SECONDS)
# Build folder: $FUZZ_BUILD_DIR (default build-fuzz in the project folder).
# Crashes are kept in <build>/artifacts; the script fails if any target fails.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-${FUZZ_SECONDS:-30}}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
if [[ -z "$cxx" ]]; then
  echo "run.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

status=0
for target in fuzz_container fuzz_image_lines; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$here/seeds/$target"/* "$corpus"/ 2>/dev/null || true
  echo "== $target for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$corpus"; then
    echo "run.sh: $target failed; see $artifacts" >&2
    status=1
  fi
done
exit $status
