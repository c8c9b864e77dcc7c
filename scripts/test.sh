#!/usr/bin/env bash
# Builds corvane and runs every test: the layer and header checks, a Release
# build with warnings as errors (g++) with its tests, the installed package
# through find_package, a clang build with warnings as errors and
# AddressSanitizer + UndefinedBehaviorSanitizer that runs the tests again and
# reads the real-JCL corpus when it is present, a short run of every fuzz
# target, and a ThreadSanitizer build of the concurrency tests.
#
# Each phase prints one line with its time; its output goes to
# build/logs/<phase>.log and is printed in full only when the phase fails.
# VERBOSE=1 prints everything as it comes. JOBS=N sets the parallelism
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
export JOBS
CORPUS="${CORVANE_CORPUS:-../shared/corpus}"
LOGS=build/logs
mkdir -p "$LOGS"
passed=()
started=$(date +%s)

# phase NAME COMMAND...: runs the command, its output in $LOGS/NAME.log.
phase() {
  local name="$1"
  shift
  local log="$LOGS/${name// /_}.log" t0
  t0=$(date +%s)
  printf '%-58s ' "$name" >&2
  if [ "${VERBOSE:-0}" = 1 ]; then
    printf '\n' >&2
    if ! "$@" 2>&1 | tee "$log"; then
      echo "FAILED: $name (log: $log)" >&2
      exit 1
    fi
  elif ! "$@" >"$log" 2>&1; then
    printf 'FAILED after %ss\n\n' "$(($(date +%s) - t0))" >&2
    cat "$log" >&2
    printf '\nFAILED: %s (the output above is also in %s)\n' "$name" "$log" >&2
    exit 1
  fi
  printf '%4ss\n' "$(($(date +%s) - t0))" >&2
}

phase "set-up (packages)" bash scripts/setup.sh

phase "layers and headers" bash scripts/check_layers.sh
passed+=("layers")

# The configuration the README lists for an installed library: Release, with
# warnings as errors. The tests themselves compile without optimisation (see
# tests/CMakeLists.txt); the library they test keeps -O3.
phase "g++ build (Release, warnings as errors)" \
  sh -c "cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON && cmake --build build/ci -j $JOBS"
phase "g++ tests" ctest --test-dir build/ci -j "$JOBS" --output-on-failure
passed+=("g++ Release build and tests")

install_check() {
  rm -rf build/ci/install-prefix build/ci/install-check
  cmake --install build/ci --prefix build/ci/install-prefix
  cmake -S tests/install -B build/ci/install-check -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/ci/install-prefix"
  cmake --build build/ci/install-check
  build/ci/install-check/install_check
}
phase "installed package through find_package" install_check
passed+=("install")

# One clang build serves both the second compiler's warnings and the
# sanitizers. The fuzz targets keep a build of their own: libFuzzer's coverage
# instrumentation makes the frames of an unoptimised build too large for the
# tests of the deepest nesting the library accepts.
phase "clang build (ASan+UBSan, warnings as errors)" \
  sh -c "CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON \
    -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF && cmake --build build/clang -j $JOBS"
passed+=("clang build")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "sanitizer tests" ctest --test-dir build/clang -j "$JOBS" --output-on-failure
passed+=("sanitizer tests")

if [ ! -d "$CORPUS" ]; then
  echo "real-JCL corpus: skipped ($CORPUS is not there; CORVANE_CORPUS=DIR names it)" >&2
else
  # Invalid JCL in the corpus is reported, not failed; a crash, a sanitizer
  # report or a hang (the timeout) fails the run.
  phase "real-JCL corpus (sanitizers)" timeout 600 build/clang/tools/corvane_corpus "$CORPUS"
  passed+=("corpus")
fi

# A crash, a leak, a sanitizer report or a timeout fails the run; the input
# is left in build/fuzz/artifacts/.
phase "fuzz targets: build, and a short run each" bash scripts/fuzz.sh
passed+=("fuzz")

# Only the tests that parse, explode and register plugins from several
# threads at once, in a build of their own.
tsan() {
  unset ASAN_OPTIONS UBSAN_OPTIONS
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_TSAN=ON \
    -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_EXAMPLES=OFF
  cmake --build build/tsan -j "$JOBS"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan -j "$JOBS" --output-on-failure
}
phase "ThreadSanitizer build and concurrency tests" tsan
passed+=("thread sanitizer tests")

printf 'ALL PASSED in %ss: %s\n' "$(($(date +%s) - started))" "$(IFS=,; echo "${passed[*]}" | sed 's/,/, /g')"
