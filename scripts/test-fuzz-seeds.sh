#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and replays their committed seed corpora once:
# a deterministic check that the targets build and that every seed still passes each
# target's own checks (the converter against its literal reference among them).
# Open-ended fuzzing is fuzz/run.sh's job.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz-seeds
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUILLOX_WERROR=ON >/dev/null
cmake --build "$build"
passed=0
failed=0
for target in convert_page link_target extension_list; do
  if "$build/${target}_fuzz" -runs=0 "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz seeds of $target failed:" >&2
    tail -n 30 "$build/$target.log" >&2
  fi
done
echo "fuzz-seeds: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
