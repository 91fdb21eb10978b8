#!/usr/bin/env bash
# The whole check: set up the machine, build with warnings as errors, run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DQUILLOX_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
