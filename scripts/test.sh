#!/usr/bin/env bash
# The whole check: the includes follow the arrows between subsystems; set up the
# machine, build with warnings as errors, run every test, build and check the Debian
# package, replay the fuzz targets' seeds, then run every test again (the GUI suite
# offscreen) under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-includes.sh
bash scripts/build.sh -DQUILLOX_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/test-package.sh
bash scripts/test-fuzz-seeds.sh
bash scripts/test-sanitizers.sh
