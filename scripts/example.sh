#!/usr/bin/env bash
# Builds the example program and runs it on the bundled sample job, or on the
# JCL file given (a path from the current directory):
#
#   bash scripts/example.sh [path/to/JOB.jcl]
#
# Installs only the packages the library needs, builds only the library and
# the example (optimised lightly: it compiles in about half the time of a full
# optimisation), and stays quiet: the build's output goes to
# build/example/build.log and is shown only when a step fails. JOBS=N sets the
# build's parallelism (default: every core).
set -euo pipefail

file="examples/sample/PAYROLL.jcl"
if [ $# -gt 0 ]; then file="$(realpath -m -- "$1")"; fi
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
mkdir -p build/example
log=build/example/build.log
: > "$log"

quietly() {
  if ! "$@" >> "$log" 2>&1; then
    cat "$log" >&2
    echo "example: failed: $* (output above, also in $log)" >&2
    exit 1
  fi
}

echo "example: building the library and the example program (JOBS=$JOBS, log in $log)..." >&2
quietly bash scripts/setup.sh --library
quietly cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_EXAMPLES=ON
quietly cmake --build build/example -j "$JOBS" --target corvane_example
exec build/example/examples/corvane_example "$file"
