#!/usr/bin/env bash
# A developer's loop: builds the library and the g++ unit tests only (no
# benchmarks, examples, sanitizers or fuzzing) and runs the tests, several at
# once. A second run rebuilds only what changed; ccache is used when it is
# installed. Arguments go to ctest (e.g. -R Explosion).
#
#   bash scripts/unit_tests.sh [-R PATTERN]
#
# JOBS=N sets the parallelism (default: the number of processors); the build
# is build/unit (RelWithDebInfo library, unoptimised tests).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
bash scripts/setup.sh --unit
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/unit -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
  -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_EXAMPLES=OFF "${launcher[@]}" >/dev/null
cmake --build build/unit -j "$JOBS" --target corvane_tests
ctest --test-dir build/unit -j "$JOBS" --progress --output-on-failure "$@"
