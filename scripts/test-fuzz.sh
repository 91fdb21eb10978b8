#!/usr/bin/env bash
# The fuzz targets, built with clang in build-fuzz/: each target's committed seeds and
# the sample site (where it lies) replayed once, then a fixed time of fuzzing from the
# seeds: a minute of the page converter, whole, in pieces and converted apart, as four
# processes of 15 s with the fixed seeds 1 to 4, and a few seconds of each other target.
# Each process starts from the committed seeds alone, with its own fixed random seed,
# so a run repeats itself input for input; a finding is printed, copied into
# fuzz/corpus/TARGET (so it is replayed from then on and can be committed) and fails
# the check. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset fuzz "$@" >/dev/null
cmake --build --preset fuzz
bin=build-fuzz/fuzz

# Named one by one, the seeds are run without fuzzing, each announced, so the log's
# last "Running:" line names the one that failed.
for target in convert_page link_target extension_list; do
  log=build-fuzz/$target-seeds.log
  "$bin/${target}_fuzz" -artifact_prefix=build-fuzz/ "fuzz/corpus/$target"/* >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    seed=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
    echo "fuzz: the seed $seed fails; replay it with $bin/${target}_fuzz $seed" >&2
    exit 1
  }
done
"$bin/site_replay" examples/site >build-fuzz/site-replay.log 2>&1 || {
  tail -n 30 build-fuzz/site-replay.log >&2
  echo "fuzz: the site replay fails on $(sed -n 's/^site_replay: //p' build-fuzz/site-replay.log | tail -n 1)" >&2
  exit 1
}
echo "fuzz: every seed passes; fuzzing from them"

# Without address randomisation: the values the targets compare steer libFuzzer's
# mutations, and a pointer among them would make two runs of one seed differ.
fixed=(setarch "$(uname -m)" -R)
"${fixed[@]}" true 2>/dev/null || { fixed=(); echo "fuzz: setarch -R is refused here; runs may differ"; }

work=build-fuzz/test
rm -rf "$work"
mkdir -p "$work/findings"
# TARGET SEED SECONDS [seed folders beyond the committed ones]
fuzz() {
  local target=$1 seed=$2 seconds=$3 dict=fuzz/page.dict
  shift 3
  [ "$target" = extension_list ] && dict=fuzz/ini.dict
  mkdir -p "$work/corpus/$target-$seed"
  # -reload=0: nothing another process finds reaches this one, which keeps it repeatable.
  "${fixed[@]}" "$bin/${target}_fuzz" -seed="$seed" -max_total_time="$seconds" -reload=0 -timeout=10 \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/findings/$target-seed$seed-" \
    "$work/corpus/$target-$seed" "fuzz/corpus/$target" "$@" >"$work/$target-$seed.log" 2>&1
}
runs=()
for seed in 1 2 3 4; do
  fuzz convert_page "$seed" 15 examples/site &
  runs+=("convert_page $seed $!")
done
fuzz link_target 1 5 &
runs+=("link_target 1 $!")
fuzz extension_list 1 5 &
runs+=("extension_list 1 $!")

failed=0
for run in "${runs[@]}"; do
  read -r target seed pid <<<"$run"
  log=$work/$target-$seed.log
  if wait "$pid"; then
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target, seed $seed: ${executed:-?} inputs, no finding"
    continue
  fi
  failed=1
  tail -n 40 "$log" >&2
  found=0
  for artifact in "$work/findings/$target-seed$seed-"*; do
    [ -e "$artifact" ] || continue
    found=1
    kept=fuzz/corpus/$target/${artifact##*-seed$seed-}
    cp "$artifact" "$kept"
    echo "fuzz: $target, seed $seed: a finding, kept as $kept ($(stat -c %s "$kept") bytes):" >&2
    od -A d -c -v "$kept" | head -n 24 >&2
    echo "fuzz: replay it with $bin/${target}_fuzz $kept" >&2
  done
  [ "$found" -eq 1 ] || echo "fuzz: $target, seed $seed failed without a finding: $log" >&2
done
[ "$failed" -eq 0 ] && echo "fuzz: passed"
exit "$failed"
