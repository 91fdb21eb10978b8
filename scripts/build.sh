#!/usr/bin/env bash
# Configures and builds build/ with the werror preset (Release, as packaged, warnings as
# errors), the configuration the tests and the package use too, so running one script
# after another rebuilds nothing. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset werror "$@"
cmake --build --preset werror
