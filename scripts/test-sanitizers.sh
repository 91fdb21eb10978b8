#!/usr/bin/env bash
# The whole test suite, the GUI tests (offscreen) among them, under AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-asan/ (the sanitize preset, at -O1). Any
# report fails the test that raised it. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize "$@"
cmake --build --preset sanitize
ctest --preset sanitize -j "$(nproc)"
