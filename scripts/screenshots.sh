#!/usr/bin/env bash
# Takes the README's screenshots from the program itself on the simulated
# adapter: start window, both editors, an upgrade in progress and its closing
# message, the History after a few changes and the recovery dialog; then
# the web page's History and recovery box, from the tests' build of the site
# in headless Chromium. Run it again whenever the look changes.
# Usage: scripts/screenshots.sh [OUTPUT-DIR]   (default docs/screenshots)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="${1:-$root/docs/screenshots}"
"$root/scripts/setup-deps.sh"

build="${QUORVEL_SCREENSHOT_BUILD_DIR:-$root/build-shots}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${QUORVEL_JOBS:-$(nproc)}" --target quorvel-screenshots
# Settings of this user (a firmware key byte) must not change the pictures.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen "$build/src/app/quorvel-screenshots" "$out"

# The page's pictures: its tests' site, built with this desktop build's
# export tool.
QUORVEL_WEB_DESKTOP_BUILD="$build" "$root/scripts/build-web.sh" --test
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error && node tools/page-screenshots.mjs "$out")
