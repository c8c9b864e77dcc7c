#!/usr/bin/env bash
# Installs the Debian packages corvane needs to build, test and benchmark;
# with --library, only those that building the library and its example needs
# (no clang, test or benchmark frameworks); with --unit, those and GoogleTest.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libre2-dev libfmt-dev libspdlog-dev nlohmann-json3-dev libicu-dev libgmp-dev
)
case "${1:-}" in
  --library) ;;
  --unit) PACKAGES+=(libgtest-dev libgmock-dev) ;;
  *) PACKAGES+=(clang libclang-rt-14-dev llvm libgtest-dev libgmock-dev libbenchmark-dev) ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: these packages are missing and this is not root: ${missing[*]}" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
