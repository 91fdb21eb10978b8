#!/usr/bin/env bash
# The whole check. After setting up the machine, three chains run side by side, each
# stage saying what it does when it starts and how long it took when it ends:
#   build/       the release build with warnings as errors; then every test (the GUI
#                suite offscreen) and, beside them, the Debian package made from this
#                build and checked
#   build-asan/  every test again under AddressSanitizer and UndefinedBehaviorSanitizer
#   build-fuzz/  the fuzz targets: their seeds and the sample site replayed, then a
#                fixed time of fuzzing (scripts/test-fuzz.sh)
# A stage's output goes to its log; a stage that fails prints the end of it, and the
# command fails once every chain has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build build-asan build-fuzz
cores=$(nproc)

# NAME LOG WHAT COMMAND...
stage() {
  local name=$1 log=$2 what=$3 start=$SECONDS
  shift 3
  echo "test: $name: $what"
  if "$@" >"$log" 2>&1; then
    echo "test: $name: passed in $((SECONDS - start)) s"
  else
    printf 'test: %s: FAILED after %s s; the end of %s:\n%s\n' "$name" "$((SECONDS - start))" \
      "$log" "$(tail -n 40 "$log" | sed "s/^/  $name| /")"
    return 1
  fi
}
configure_and_build() { cmake --preset "$1" && cmake --build --preset "$1"; }

main_chain() {
  stage build build/test-build.log "the release build with warnings as errors, in build/" \
    configure_and_build werror || return 1
  stage tests build/test-tests.log "every test, in build/" ctest --preset werror -j "$cores" &
  local tests=$!
  stage package build/test-package.log \
    "the Debian package from build/: validators, contents, lintian, the unpacked quillox-cli" \
    bash scripts/test-package.sh &
  local package=$!
  local failed=0
  wait "$tests" || failed=1
  wait "$package" || failed=1
  return "$failed"
}
asan_chain() {
  stage asan-build build-asan/test-build.log "the sanitizer build at -O1, in build-asan/" \
    configure_and_build sanitize || return 1
  stage asan-tests build-asan/test-tests.log "every test under ASan and UBSan" \
    ctest --preset sanitize -j "$cores"
}
fuzz_chain() {
  stage fuzz-build build-fuzz/test-build.log "the fuzz targets, and the engine with clang's warnings as errors, in build-fuzz/" \
    configure_and_build fuzz || return 1
  stage fuzz build-fuzz/test-fuzz.log \
    "seeds and examples/site replayed, then 60 s of fuzzing the converter (4 x 15 s) and 5 s of each other target" \
    bash scripts/test-fuzz.sh
}

main_chain &
main=$!
asan_chain &
asan=$!
fuzz_chain &
fuzz=$!
failed=0
wait "$main" || failed=1
wait "$asan" || failed=1
wait "$fuzz" || failed=1
if [ "$failed" -eq 0 ]; then
  echo "test: every check passed in $SECONDS s"
else
  echo "test: FAILED after $SECONDS s"
  exit 1
fi
