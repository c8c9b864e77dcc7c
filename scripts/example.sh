#!/usr/bin/env bash
# Builds the example program and runs it on the bundled sample job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build build/example -j "$(nproc)" --target corvane_example
build/example/examples/corvane_example "${1:-examples/sample/PAYROLL.jcl}"
