#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a user's
# system would see it: lintian without errors, a valid desktop entry and
# AppStream data, every file in place, maintainer scripts that never fail,
# and programs from the unpacked package that start. Run by scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh" --with-package-check || exit 1

deb=$("$root/scripts/package.sh" | tail -n 1)
[ -f "$deb" ] || { echo "package-check: no package was built" >&2; exit 1; }
echo "package-check: $deb"

app_id=io.github.quorvel.Quorvel
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, output shown on failure
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    failed=$((failed + 1))
    echo "FAILED  $name"
    sed 's/^/        /' "$work/out"
  fi
}

# lintian: no errors. The informational tags left are deliberate:
# spelling-error-in-binary "Sucess" is the upgrade message's own text, and
# binary-has-unneeded-section .comment is the compiler's ident string.
check "lintian reports no errors" lintian --allow-root --fail-on error --suppress-tags spelling-error-in-binary "$deb"
check "file name is quorvel_${version}_${arch}.deb" test "$(basename "$deb")" = "quorvel_${version}_${arch}.deb"
check "desktop entry is valid" desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
check "AppStream metainfo is valid" appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

expected=(
  usr/bin/quorvel
  usr/bin/quorvel-cli
  usr/lib/udev/rules.d/70-quorvel-adapter.rules
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$app_id.svg
  usr/share/man/man1/quorvel.1.gz
  usr/share/man/man1/quorvel-cli.1.gz
  usr/share/bash-completion/completions/quorvel-cli
  usr/share/doc/quorvel/copyright
  usr/share/doc/quorvel/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
missing() {
  local file status=0
  for file in "${expected[@]}"; do
    [ -s "$work/root/$file" ] || { echo "missing: /$file"; status=1; }
  done
  return $status
}
check "the package holds every file" missing
png_sizes() {  # each PNG icon is as large as its folder says (IHDR width and height)
  local size file w h status=0
  for size in 16 24 32 48 64 128 256; do
    file="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    w=$(od -An -tu1 -j16 -N4 "$file" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    h=$(od -An -tu1 -j20 -N4 "$file" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || { echo "$file is ${w}x${h}"; status=1; }
  done
  return $status
}
check "icon sizes match their folders" png_sizes
entry_fields() {
  local field
  for field in "Icon=$app_id" "Exec=quorvel" "Keywords=.*servo" "Categories=.*Electronics"; do
    grep -q "^$field" "$work/root/usr/share/applications/$app_id.desktop" || { echo "no $field"; return 1; }
  done
}
check "desktop entry names the icon, keywords and categories" entry_fields
check "metainfo provides the adapter's modalias" \
  grep -q "<modalias>usb:v0471p13AA\*</modalias>" "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
depends() {
  local wanted deps
  deps=$(dpkg-deb -f "$deb" Depends)
  for wanted in libqt6widgets6 libhidapi-hidraw0 libudev1 qt6-qpa-plugins fonts-liberation \
                fonts-dejavu-core fonts-wqy-microhei; do
    grep -q "$wanted" <<<"$deps" || { echo "Depends lacks $wanted: $deps"; return 1; }
  done
}
check "dependencies: libraries, Qt platform plugins, fonts" depends

# Maintainer scripts: valid, and they succeed here whether udev runs or not.
for script in postinst postrm; do
  check "$script is executable and valid sh" sh -c "test -x '$work/control/$script' && sh -n '$work/control/$script'"
done
check "postinst configure succeeds" "$work/control/postinst" configure
check "postrm remove succeeds" "$work/control/postrm" remove
check "postrm purge succeeds" "$work/control/postrm" purge

# The programs from the unpacked package.
bin="$work/root/usr/bin"
export LC_ALL=C.UTF-8
check "quorvel --version" test "$(env -u DISPLAY -u QT_QPA_PLATFORM "$bin/quorvel" --version)" = "quorvel $version"
check "quorvel --help without a display" sh -c "env -u DISPLAY -u QT_QPA_PLATFORM '$bin/quorvel' --help | grep -q -- --simulate=standard"
check "quorvel-cli --version" test "$("$bin/quorvel-cli" --version)" = "quorvel-cli $version"
check "quorvel-cli --help" sh -c "'$bin/quorvel-cli' --help | grep -q '^Commands:'"
firmware() {  # a firmware file written and inspected by the packaged tool
  printf '%s\n' '@0100QX-MDXXX firmware 1.0' ':10000000000102030405060708090A0B0C0D0E0F78' \
    ':04001000DEADBEEFB4' ':00000001FF' >"$work/fw.txt"
  XDG_CONFIG_HOME="$work/config" "$bin/quorvel-cli" sfw encrypt "$work/fw.txt" "$work/fw.sfw" &&
    XDG_CONFIG_HOME="$work/config" "$bin/quorvel-cli" sfw inspect "$work/fw.sfw" | grep -q "upload check:   accepted"
}
check "quorvel-cli sfw encrypt and inspect" firmware
if "$bin/quorvel-cli" --help | grep -q -- '--simulate' && "$bin/quorvel-cli" --help | grep -q '^  status'; then
  check "quorvel-cli --simulate=standard status" \
    sh -c "XDG_CONFIG_HOME='$work/config' '$bin/quorvel-cli' --simulate=standard status"
fi
gui_runs() {  # stays up on the simulated adapter until it is terminated
  local status
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
    timeout -s TERM 3 "$bin/quorvel" --simulate=standard
  status=$?
  [ "$status" -eq 124 ] || { echo "quorvel ended by itself with status $status"; return 1; }
}
check "quorvel --simulate=standard runs offscreen until terminated" gui_runs
# Qt keeps the text as UTF-16.
check "the access message names the installed rule" \
  sh -c "strings -e l '$bin/quorvel' | grep -q -x '/usr/lib/udev/rules.d/70-quorvel-adapter.rules'"
man_pages() {  # render without groff warnings, and name what --help names
  local page
  for page in quorvel quorvel-cli; do
    MANWIDTH=80 man --warnings -E UTF-8 -l "$work/root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" ||
      return 1
    if [ -s "$work/$page.err" ]; then cat "$work/$page.err"; return 1; fi
    grep -q -- "--version" "$work/$page.txt" || { echo "$page(1) lacks --version"; return 1; }
  done
  grep -q "sfw inspect" "$work/quorvel-cli.txt" || { echo "quorvel-cli(1) lacks its commands"; return 1; }
}
check "man pages render" man_pages
completion() {  # completes the commands that quorvel-cli --help lists, past options and their values
  local reply
  reply=$(PATH="$bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    for line in "quorvel-cli sfw " "quorvel-cli --key-byte 7 sfw "; do
      read -r -a COMP_WORDS <<<"$line"; COMP_WORDS+=(""); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$line; COMP_POINT=${#COMP_LINE}
      _quorvel_cli; echo "${COMPREPLY[*]}"
    done' _ "$work/root/usr/share/bash-completion/completions/quorvel-cli")
  [ "$reply" = $'decrypt encrypt inspect\ndecrypt encrypt inspect' ] || { echo "completion of 'sfw': '$reply'"; return 1; }
}
check "bash completion offers the commands" completion

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
