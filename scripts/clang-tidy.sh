#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ file under
# src/, with the compile commands of the build in BUILD_DIR (the top
# CMakeLists.txt exports them), and fails on any finding. Findings in our
# headers count; those in tests/, in Qt's and the other libraries' headers
# and in moc's output do not. QUORVEL_TIDY_JOBS sets the parallel runs
# (default 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: scripts/clang-tidy.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang-tidy.sh: $build/compile_commands.json is missing; configure with" \
    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
jobs="${QUORVEL_TIDY_JOBS:-2}"
# The checkout's own src/, as a regular expression (a path may hold '+' or '.').
src_regex="^$(printf '%s' "$root/src/" | sed 's/[][\.*^$+?(){}|]/\\&/g')"

start=$SECONDS
if command -v run-clang-tidy >/dev/null; then
  run-clang-tidy -p "$build" -j "$jobs" -quiet -header-filter="$src_regex" "$src_regex.*\.cpp$"
else
  python3 - "$build/compile_commands.json" "$src_regex" <<'PY' |
import json, re, sys
pattern = re.compile(sys.argv[2] + r".*\.cpp$")
for entry in json.load(open(sys.argv[1])):
    if pattern.search(entry["file"]):
        print(entry["file"])
PY
    sort -u | xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet --header-filter="$src_regex"
fi
echo "clang-tidy.sh: no findings in src/ ($((SECONDS - start)) s)"
