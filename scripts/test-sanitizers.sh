#!/usr/bin/env bash
# The whole test suite, the GUI tests (offscreen) among them, under AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-asan/. Any report fails the test that
# raised it. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOX_WERROR=ON \
  -DQUILLOX_SANITIZE=ON -DQUILLOX_BENCH=OFF "$@"
cmake --build build-asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
