#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs each one for a fixed time from its seed corpus. A crash,
# a leak, a sanitizer report, a broken invariant or an input that runs longer
# than FUZZ_TIMEOUT seconds fails the script; the input that did it is left
# in build/fuzz/artifacts/.
#
#   bash scripts/fuzz.sh                         # every target, 15 s each (CI)
#   FUZZ_SECONDS=3600 bash scripts/fuzz.sh parse_jcl line_ends    # longer, locally
#   FUZZ_RUNS=10000000 FUZZ_SECONDS=0 bash scripts/fuzz.sh parse_condition
#
# Each target keeps what it learns in build/fuzz/corpus/<target>, so a later
# run goes on from there. To replay one input: build/fuzz/fuzz/fuzz_<target> FILE.
#
# FUZZ_SECONDS  time per target (default 15; 0 = no time limit)
# FUZZ_RUNS     executions per target (default: no limit)
# FUZZ_TIMEOUT  seconds one input may take (default 10)
# FUZZ_RSS_MB   memory limit of a target (default 2048)
# FUZZ_NICE     niceness of the fuzzing processes (default 0)
# FUZZ_BUILD_DIR  build folder (default build/fuzz)
# JOBS          build parallelism (default: the number of processors)
# FUZZ_PARALLEL targets run at once (default: JOBS, at most 4); each target
#               is one process, so on a small machine this halves the wait
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-15}"
FUZZ_RUNS="${FUZZ_RUNS:--1}"
FUZZ_TIMEOUT="${FUZZ_TIMEOUT:-10}"
FUZZ_RSS_MB="${FUZZ_RSS_MB:-2048}"
FUZZ_NICE="${FUZZ_NICE:-0}"
JOBS="${JOBS:-$(nproc)}"
BUILD="${FUZZ_BUILD_DIR:-build/fuzz}"

bash scripts/setup.sh
CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
  -DCORVANE_BUILD_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
bash fuzz/make_seeds.sh "$BUILD/seeds"
mkdir -p "$BUILD/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

FUZZ_PARALLEL="${FUZZ_PARALLEL:-$((JOBS < 4 ? JOBS : 4))}"
[ "$FUZZ_PARALLEL" -ge 1 ] || FUZZ_PARALLEL=1

# One target: its libFuzzer output goes to its log, its exit status to a file
# beside it, so that targets can run side by side and be reported in order.
run_target() {
  local name="$1" seeds="$2" max_len="$3"
  local corpus="$BUILD/corpus/$name" log="$BUILD/artifacts/$name.log"
  mkdir -p "$corpus"
  local status=0
  nice -n "$FUZZ_NICE" "$BUILD/fuzz/fuzz_$name" "$corpus" "$BUILD/seeds/$seeds" \
    -dict=fuzz/jcl.dict -max_len="$max_len" -timeout="$FUZZ_TIMEOUT" -rss_limit_mb="$FUZZ_RSS_MB" \
    -max_total_time="$FUZZ_SECONDS" -runs="$FUZZ_RUNS" -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/$name-" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

names=()
while read -r name seeds max_len; do
  [ -n "$name" ] || continue
  if [ "$#" -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  names+=("$name")
  rm -f "$BUILD/artifacts/$name.log.status"
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_PARALLEL" ]; do wait -n || true; done
  run_target "$name" "$seeds" "$max_len" </dev/null &
done < "$BUILD/fuzz/targets.txt"
wait

failed=()
ran=${#names[@]}
for name in "${names[@]}"; do
  printf '\n==== fuzz %s (%s s) ====\n' "$name" "$FUZZ_SECONDS"
  log="$BUILD/artifacts/$name.log"
  if [ "$(cat "$log.status" 2>/dev/null)" = 0 ]; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$log" | tail -2
  else
    tail -60 "$log"
    failed+=("$name")
  fi
done

if [ "$ran" -eq 0 ]; then
  echo "fuzz: no target named $*" >&2
  exit 2
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FUZZ FAILED: ${failed[*]} (inputs in $BUILD/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all $ran target(s) ran clean"
