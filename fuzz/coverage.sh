#!/usr/bin/env bash
# Replays a fuzz target's corpus (the committed seeds and what fuzz/run.sh found) in
# a coverage build and prints llvm-cov's line and branch report for the code it
# reaches.   fuzz/coverage.sh TARGET
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 TARGET" >&2
  exit 2
fi
target=${1%_fuzz}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
fuzz_build=${QUILLOX_FUZZ_BUILD:-$root/build-fuzz}
build=$fuzz_build/coverage

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUILLOX_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$build" --target "${target}_fuzz" >/dev/null

profiles=$build/profiles/$target
rm -rf "$profiles"
mkdir -p "$profiles" "$fuzz_build/corpus/$target"
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/${target}_fuzz" -runs=0 \
  "$fuzz_build/corpus/$target" "$here/corpus/$target" 2>/dev/null
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
llvm-cov report "$build/${target}_fuzz" -instr-profile="$profiles/merged.profdata" \
  -ignore-filename-regex='/usr/|fuzz/'
