#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel builds and runs with. Safe to run
# again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
  libhidapi-dev libudev-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  help2man dpkg-dev
  fonts-liberation fonts-dejavu-core fonts-wqy-microhei
  # fuzz/run.sh: clang with its libFuzzer runtime
  clang libclang-rt-14-dev
  # scripts/check-format.sh and scripts/clang-tidy.sh (clang-tidy brings
  # run-clang-tidy)
  clang-format clang-tidy
  # tests/platform/run_vm_proof.sh: a small QEMU guest with uhid, udevd and
  # the emulated adapter (the harness in ../shared/uhidvm)
  qemu-system-x86 linux-image-amd64 busybox-static udev cpio file python3 util-linux
)
for option in "$@"; do
  case "$option" in
    --with-display) packages+=(xvfb xauth) ;;
    # What the package check needs besides the build.
    --with-package-check) packages+=(lintian desktop-file-utils appstream bash-completion man-db) ;;
    # The web page: Emscripten for the core, GoogleTest's sources to build it
    # with emcc, Chromium for the browser tests; Node.js and npm for the
    # build and test tools, unless a Node.js is installed already.
    --with-web)
      packages+=(emscripten googletest chromium)
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *) echo "setup-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
  sudo=sudo
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
# Waits for another apt run to finish instead of failing on its lock.
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y \
  --no-install-recommends "${missing[@]}"
