#!/usr/bin/env bash
# Fails, naming the files, when a C++ file under src/, tests/, bench/, fuzz/
# or web/ (the page's module and its tests' helpers) is not laid out as
# .clang-format says. With --fix it rewrites them
# instead. The layout differs between clang-format releases, so the check
# wants the one Debian 12 ships (14); CLANG_FORMAT picks another binary.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
clang_format="${CLANG_FORMAT:-clang-format}"
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "check-format.sh: $clang_format is version ${version:-unknown}; the layout is that of 14" >&2
  exit 2
fi

mapfile -t files < <(find src tests bench fuzz web -path web/node_modules -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
if ! "$clang_format" --dry-run -Werror "${files[@]}"; then
  echo "check-format.sh: the files above are not formatted; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted as .clang-format says"
