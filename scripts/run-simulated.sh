#!/usr/bin/env bash
# Installs what is needed, builds Quorvel and starts it on the built-in
# simulated adapter. Usage: scripts/run-simulated.sh [standard|pro]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
model="${1:-standard}"
case "$model" in standard|pro) ;; *) echo "usage: $0 [standard|pro]" >&2; exit 2 ;; esac
"$root/scripts/setup-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target quorvel quorvel-cli
exec "$build/src/app/quorvel" --simulate="$model"
