#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ file under
# src/, with the compile commands of the build in BUILD_DIR (the top
# CMakeLists.txt exports them), and over the web page's module (web/core),
# and fails on any finding. Findings in our headers count; those in tests/,
# in Qt's and the other libraries' headers and in moc's output do not.
# QUORVEL_TIDY_JOBS sets the parallel runs (default 2).
#
# web/core is built only by Emscripten: it includes <emscripten.h> and is
# compiled for wasm32 against Emscripten's own C and C++ libraries. Its
# compile commands come from configuring web/ with emcmake (in
# BUILD_DIR/web-tidy; nothing is built), and name em++, which adds the
# target, the sysroot and its defines itself. Debian's Emscripten drives the
# same clang 14 as clang-tidy, so each command is rewritten to call clang++
# with exactly the flags em++ would add (em++ --cflags), and clang-tidy sees
# the file as the page's build compiles it.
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

# The web page's module, with its Emscripten compile commands.
command -v em++ >/dev/null || "$root/scripts/setup-deps.sh" --with-web
# Debian's Emscripten finds its own JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
web_build="$build/web-tidy"
emcmake cmake -S "$root/web" -B "$web_build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DQUORVEL_WEB_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mkdir -p "$web_build/clang"
read -r -a em_flags <<<"$(em++ --cflags)"
python3 - "$web_build/compile_commands.json" "$web_build/clang/compile_commands.json" "${em_flags[@]}" <<'PY'
import json, os, shlex, sys
source, target, flags = sys.argv[1], sys.argv[2], sys.argv[3:]
entries = json.load(open(source))
for entry in entries:
    words = entry.pop("arguments", None) or shlex.split(entry.pop("command"))
    if os.path.basename(words[0]) not in ("em++", "emcc"):
        sys.exit(f"clang-tidy.sh: {entry['file']} is not compiled by em++")
    entry["arguments"] = ["clang++" if words[0].endswith("++") else "clang", *flags, *words[1:]]
json.dump(entries, open(target, "w"), indent=1)
PY
web_regex="^$(printf '%s' "$root/web/core/" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
mapfile -t web_files < <(find "$root/web/core" -name '*.cpp' | sort)
printf '%s\n' "${web_files[@]}" | xargs -P "$jobs" -n 1 clang-tidy -p "$web_build/clang" --quiet \
  --header-filter="($src_regex|$web_regex)"
echo "clang-tidy.sh: no findings in src/ or web/core ($((SECONDS - start)) s)"
