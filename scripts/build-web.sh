#!/usr/bin/env bash
# Builds the web page into one folder that any static https host serves
# (build-web/site, or QUORVEL_WEB_SITE): the C++ core as WebAssembly, the
# page, and the windows' artwork and layout exported from the desktop
# program's own drawing code. Installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh" --with-web
# Debian's Emscripten finds its own JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
out="$root/build-web"
site="${QUORVEL_WEB_SITE:-$out/site}"

emcmake cmake -S "$root/web" -B "$out/module" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DQUORVEL_WEB_TESTS=OFF >/dev/null
cmake --build "$out/module" -j "$jobs"

# The export tool, in a desktop build tree that is there already
# (QUORVEL_WEB_DESKTOP_BUILD, as scripts/test.sh passes its own), or in one
# of its own with only the tool and what it needs.
desktop="${QUORVEL_WEB_DESKTOP_BUILD:-}"
if [ -z "$desktop" ]; then
  desktop="$out/desktop"
  cmake -S "$root" -B "$desktop" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$desktop" -j "$jobs" --target quorvel-web-export

rm -rf "$site"
mkdir -p "$site/assets"
# A sanitized tool's leak report at exit is no failure of the export.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "$desktop/src/app/quorvel-web-export" "$site/assets" 2>/dev/null
node "$root/web/tools/build-site.mjs" "$site" "$out/module/core"
