#!/usr/bin/env bash
# Builds the web page (scripts/build-web.sh) and serves it on localhost;
# prints the address. WebHID works there, as on any https host.
#   scripts/serve-web.sh [PORT]      (default 8000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build-web.sh"
exec node "$root/web/tools/serve.mjs" "${QUORVEL_WEB_SITE:-$root/build-web/site}" "${1:-8000}"
