#!/usr/bin/env bash
# Builds the web page into one folder that any static https host serves
# (build-web/site, or QUORVEL_WEB_SITE): the C++ core as WebAssembly, the
# page, and the windows' artwork and layout exported from the desktop
# program's own drawing code. Installs what it needs first.
#   scripts/build-web.sh [--test]
# --test also builds the tests' site (build-web/test-site, or
# QUORVEL_WEB_TEST_SITE): the same page with the module's test-only exports
# and window.quorvel, which the browser tests, the VM test and the
# benchmarks run against. The shipped site has neither.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
with_test=0
for option in "$@"; do
  case "$option" in
    --test) with_test=1 ;;
    *) echo "build-web.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
"$root/scripts/setup-deps.sh" --with-web
# Debian's Emscripten finds its own JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
out="$root/build-web"
site="${QUORVEL_WEB_SITE:-$out/site}"
test_site="${QUORVEL_WEB_TEST_SITE:-$out/test-site}"

targets=(quorvel_web)
[ "$with_test" = 1 ] && targets+=(quorvel_web_test)
emcmake cmake -S "$root/web" -B "$out/module" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DQUORVEL_WEB_TESTS=OFF >/dev/null
cmake --build "$out/module" -j "$jobs" --target "${targets[@]}"

# The export tool, in a desktop build tree that is there already
# (QUORVEL_WEB_DESKTOP_BUILD, as scripts/test.sh passes its own), or in one
# of its own with only the tool and what it needs.
desktop="${QUORVEL_WEB_DESKTOP_BUILD:-}"
if [ -z "$desktop" ]; then
  desktop="$out/desktop"
  cmake -S "$root" -B "$desktop" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
fi
# The tests' site is also checked against quorvel-cli's journal import and
# export.
desktop_targets=(quorvel-web-export)
[ "$with_test" = 1 ] && desktop_targets+=(quorvel-cli)
cmake --build "$desktop" -j "$jobs" --target "${desktop_targets[@]}"

# The page's runtime library (the QR code's), shipped from web/'s lockfile.
if [ ! -f "$root/web/node_modules/lean-qr/package.json" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
fi

rm -rf "$site"
mkdir -p "$site/assets"
# A sanitized tool's leak report at exit is no failure of the export.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "$desktop/src/app/quorvel-web-export" "$site/assets" 2>/dev/null
node "$root/web/tools/build-site.mjs" "$site" "$out/module/core"

if [ "$with_test" = 1 ]; then
  rm -rf "$test_site"
  mkdir -p "$test_site"
  cp -r "$site/assets" "$test_site/assets"
  node "$root/web/tools/build-site.mjs" --test "$test_site" "$out/module/core/test"
fi
