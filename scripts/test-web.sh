#!/usr/bin/env bash
# The web page's tests: ESLint over web/ (the page, its tests, tools and
# benchmarks); the core's GoogleTest suites built with Emscripten and run
# under Node; then the built sites in headless Chromium (Debian's): the
# tests' build on the simulated adapter and through a WebHID double,
# compared with the desktop windows' own flows, and the shipped site
# checked for what only the tests' build may have; last the tests' build
# against the emulated adapter behind the kernel's hidraw path in a small VM
# (web/test/vm/run.sh). Browser tests are skipped, with the reason, where
# Chromium cannot start.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh" --with-web
# Debian's Emscripten finds its own JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs

(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
(cd "$root/web" && npx --no-install eslint --max-warnings 0 .)

tests="$root/build-web/tests"
emcmake cmake -S "$root/web" -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE= -DQUORVEL_WEB_TESTS=ON >/dev/null
cmake --build "$tests" -j "$(nproc)"
ctest --test-dir "$tests" --output-on-failure -j "$(nproc)" --timeout 300

"$root/scripts/build-web.sh" --test
# What the desktop's windows leave on the simulated servo, to compare with.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "${QUORVEL_WEB_DESKTOP_BUILD:-$root/build-web/desktop}/src/app/quorvel-web-export" \
  --reference "$root/build-web/reference" 2>/dev/null
(cd "$root/web" && node --test --test-reporter=tap test/browser/)
"$root/web/test/vm/run.sh"
