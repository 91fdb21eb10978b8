#!/usr/bin/env bash
# Builds the Debian package build-package/quillox_<version>-1_amd64.deb: a Release build
# for the prefix /usr (so the installed quillox.ini is /etc/xdg/quillox/quillox.ini)
# with Debian's hardening flags, packed by CPack, its dependencies worked out by
# dpkg-shlibdeps. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUILLOX_TESTS=OFF -DQUILLOX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/quillox_*.deb
