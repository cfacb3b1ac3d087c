#!/usr/bin/env bash
# The web page's tests: the core's GoogleTest suites built with Emscripten
# and run under Node.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh" --with-web
# Debian's Emscripten finds its own JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs

tests="$root/build-web/tests"
emcmake cmake -S "$root/web" -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WEB_TESTS=ON >/dev/null
cmake --build "$tests" -j "$(nproc)"
ctest --test-dir "$tests" --output-on-failure -j "$(nproc)" --timeout 300
