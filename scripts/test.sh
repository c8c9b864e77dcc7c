#!/usr/bin/env bash
# Builds corvane and runs every test: a release build with warnings as errors,
# then an AddressSanitizer + UndefinedBehaviorSanitizer build that runs the
# tests again and reads the real-JCL corpus when it is present.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

JOBS="$(nproc)"
CORPUS="${CORVANE_CORPUS:-../shared/corpus}"

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON
cmake --build build/ci -j "$JOBS"
ctest --test-dir build/ci -j "$JOBS" --output-on-failure

# The installed package must be usable through find_package.
rm -rf build/ci/install-prefix build/ci/install-check
cmake --install build/ci --prefix build/ci/install-prefix >/dev/null
cmake -S tests/install -B build/ci/install-check -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/ci/install-prefix" >/dev/null
cmake --build build/ci/install-check
build/ci/install-check/install_check

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=ON \
  -DCORVANE_BUILD_BENCH=OFF
cmake --build build/asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$JOBS" --output-on-failure

if [ -d "$CORPUS" ]; then
  # Invalid JCL in the corpus is reported, not failed; a crash, a sanitizer
  # report or a hang (the timeout) fails the run.
  timeout 600 build/asan/tools/corvane_corpus "$CORPUS"
fi
