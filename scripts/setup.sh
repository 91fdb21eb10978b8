#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Quillox.
# Quiet and idempotent: when every package is there, apt is not touched at all.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins libgl-dev
  fonts-dejavu-core
  clang libclang-rt-14-dev
  dpkg-dev file lintian desktop-file-utils appstream groff-base
  strace
  # The developer commands of the README: bench/run_bench.sh times runs with bc and
  # measures peak memory with /usr/bin/time; fuzz/coverage.sh reports with llvm-cov.
  time bc llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
