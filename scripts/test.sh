#!/usr/bin/env bash
# Builds corvane and runs every test: the layer and header checks, a release
# build with warnings as errors (g++), the installed package through
# find_package, a clang build with warnings as errors and AddressSanitizer +
# UndefinedBehaviorSanitizer that runs the tests again, a ThreadSanitizer
# build of the concurrency tests, the real-JCL corpus when it is present, and
# a short run of every fuzz target.
#
# JOBS=N sets the parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

phase() { printf '\n==== %s (%s) ====\n' "$*" "$(date -u +%T)"; }
passed=()

phase "set-up"
bash scripts/setup.sh

JOBS="${JOBS:-$(nproc)}"
export JOBS
CORPUS="${CORVANE_CORPUS:-../shared/corpus}"

phase "layers and headers"
bash scripts/check_layers.sh
passed+=("layers")

phase "g++ build, warnings as errors"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON
cmake --build build/ci -j "$JOBS"
phase "tests (g++)"
ctest --test-dir build/ci -j "$JOBS" --output-on-failure
passed+=("g++ tests")

phase "installed package through find_package"
rm -rf build/ci/install-prefix build/ci/install-check
cmake --install build/ci --prefix build/ci/install-prefix >/dev/null
cmake -S tests/install -B build/ci/install-check -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/ci/install-prefix" >/dev/null
cmake --build build/ci/install-check
build/ci/install-check/install_check
passed+=("install")

# One clang build serves both the second compiler's warnings and the
# sanitizers: a separate plain clang build would compile everything once more.
phase "clang build, warnings as errors, AddressSanitizer + UndefinedBehaviorSanitizer"
CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=ON \
  -DCORVANE_BUILD_BENCH=OFF
cmake --build build/clang -j "$JOBS"
passed+=("clang build")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "tests (sanitizers)"
ctest --test-dir build/clang -j "$JOBS" --output-on-failure
passed+=("sanitizer tests")

phase "ThreadSanitizer build of the concurrency tests"
# Only the tests that parse, explode and register plugins from several
# threads at once, in a build of their own.
unset ASAN_OPTIONS UBSAN_OPTIONS
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_TSAN=ON \
  -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_EXAMPLES=OFF
cmake --build build/tsan -j "$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan -j "$JOBS" --output-on-failure
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed+=("thread sanitizer tests")

if [ ! -d "$CORPUS" ]; then
  phase "real-JCL corpus: skipped ($CORPUS is not there; CORVANE_CORPUS=DIR names it)"
else
  phase "real-JCL corpus (sanitizers)"
  # Invalid JCL in the corpus is reported, not failed; a crash, a sanitizer
  # report or a hang (the timeout) fails the run.
  timeout 600 build/clang/tools/corvane_corpus "$CORPUS"
  passed+=("corpus")
fi

phase "fuzz targets, a short run each"
# A crash, a leak, a sanitizer report or a timeout fails the run; the input is
# left in build/fuzz/artifacts/.
bash scripts/fuzz.sh
passed+=("fuzz")

phase "result"
printf 'ALL PASSED: %s\n' "$(IFS=,; echo "${passed[*]}" | sed 's/,/, /g')"
