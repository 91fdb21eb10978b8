#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own folder and runs one of them.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# TARGET is convert_page, link_target or extension_list (with or without _fuzz).
# The targets are built by the fuzz preset, in build-fuzz/. New inputs go to
# build-fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET (and the converter's from the
# sample site too, where it lies), so the committed seeds stay small; findings land in
# build-fuzz/findings/TARGET.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=${1%_fuzz}
seconds=$2
shift 2

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build-fuzz

if [[ ! -f $here/${target}_fuzz.cpp ]]; then
  echo "$0: no fuzz target '$target' (have: $(cd "$here" && ls *_fuzz.cpp | sed 's/_fuzz.cpp//' | tr '\n' ' '))" >&2
  exit 2
fi

# Several targets may be started at once; they share the build folder, so one
# configures and builds at a time.
mkdir -p "$build"
(
  flock 9
  cd "$root"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "${target}_fuzz"
) 9>"$build/.build-lock"

seeds=("$here/corpus/$target")
case $target in
  extension_list) dict=$here/ini.dict ;;
  convert_page) dict=$here/page.dict seeds+=("$root/examples/site") ;;
  *) dict=$here/page.dict ;;
esac

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
cd "$findings"
exec "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -dict="$dict" \
  -artifact_prefix="$findings/" -print_final_stats=1 -timeout=10 "$@" "$corpus" "${seeds[@]}"
