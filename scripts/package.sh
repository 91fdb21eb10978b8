#!/usr/bin/env bash
# Builds the Debian package build/quillox_<version>-1_amd64.deb from build/ itself (the
# werror preset is already for the prefix /usr, so the installed quillox.ini is
# /etc/xdg/quillox/quillox.ini, with Debian's hardening flags): CPack packs what the
# build made, its dependencies worked out by dpkg-shlibdeps. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@" >/dev/null
rm -f build/quillox_*.deb
cpack --preset package >build/cpack.log 2>&1 || { cat build/cpack.log >&2; exit 1; }
ls build/quillox_*.deb
