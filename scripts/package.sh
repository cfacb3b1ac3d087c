#!/usr/bin/env bash
# Builds the Debian package: installs what the build needs, does an optimised
# build without sanitizers or tests in build-pkg/ and runs CPack. Prints the
# path of the package, build-pkg/quorvel_<version>_<arch>.deb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="${QUORVEL_PACKAGE_BUILD_DIR:-$root/build-pkg}"
# Debian's hardening flags (fortified functions, stack protector, read-only
# relocations, immediate binding), given on every run: CMake would read
# CXXFLAGS and LDFLAGS from the environment only when the build dir is new.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_SANITIZE=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "${QUORVEL_JOBS:-$(nproc)}"
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quorvel_*.deb
