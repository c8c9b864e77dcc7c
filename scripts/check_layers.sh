#!/usr/bin/env bash
# Fails when a header or source includes a module of a layer above its own, and
# when a public header does not compile on its own.
#
# The layers, lowest first. A module may include its own layer and lower ones.
set -euo pipefail
cd "$(dirname "$0")/.."

LAYERS=(base model values reading symbols assembly sources frontend explosion analysis lint program_profiles)

rank() {
  local i
  for i in "${!LAYERS[@]}"; do
    if [ "${LAYERS[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
while IFS= read -r file; do
  case "$file" in
    include/corvane/corvane.hpp) continue ;;
    include/corvane/*/*) own="${file#include/corvane/}"; own="${own%%/*}" ;;
    src/*/*) own="${file#src/}"; own="${own%%/*}" ;;
    *) echo "outside any layer: $file"; status=1; continue ;;
  esac
  own_rank="$(rank "$own")"
  if [ "$own_rank" -lt 0 ]; then echo "unknown layer '$own': $file"; status=1; continue; fi
  while IFS= read -r included; do
    layer="${included%%/*}"
    r="$(rank "$layer")"
    if [ "$r" -lt 0 ]; then echo "$file includes $included: unknown layer '$layer'"; status=1; continue; fi
    if [ "$r" -gt "$own_rank" ]; then
      echo "$file ($own) includes $included ($layer, a higher layer)"; status=1
    fi
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](corvane/)?((base|model|values|reading|symbols|assembly|sources|frontend|explosion|analysis|lint|program_profiles)/[^">]+)[">].*@\2@p' "$file")
done < <(git ls-files --cached --others --exclude-standard 'include/*.hpp' 'src/*.hpp' 'src/*.cpp')

if [ "$status" -ne 0 ]; then echo "layer check: FAILED"; exit 1; fi
echo "layer check: every include stays in its layer or below"

# fmt and spdlog are private dependencies of the library (the installed
# package does not hand them to callers of a shared corvane): no public header
# may include them.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](fmt|spdlog)/' \
    $(git ls-files --cached --others --exclude-standard 'include/*.hpp'); then
  echo "public header check: FAILED (fmt and spdlog are private; move what needs them into src/)"; exit 1
fi

# Every public header compiles on its own.
CXX="${CXX:-g++}"
# One translation unit per layer, each header of the layer included in turn,
# rather than one per header: the standard and third-party headers they pull
# in are parsed twelve times instead of seventy. A header that leans on
# another header of its layer to come first can then pass unnoticed; the
# library's own sources and tests include each header where it is used.
check_layer() {
  local dir="$1" tu
  tu=$(git ls-files --cached --others --exclude-standard "include/corvane/$dir/*.hpp" | sed 's@^include/@#include "@; s@$@"@')
  [ -n "$tu" ] || return 0
  printf '%s\n' "$tu" | $CXX -std=c++20 -fsyntax-only -Iinclude -x c++ - || { echo "headers of layer $dir do not compile"; return 1; }
}
export -f check_layer
export CXX
if ! printf '%s\n' "${LAYERS[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'check_layer "$1"' _ {}; then
  echo "header check: FAILED"; exit 1
fi
if ! printf '#include "corvane/corvane.hpp"\n' | $CXX -std=c++20 -fsyntax-only -Iinclude -x c++ -; then
  echo "header check: corvane/corvane.hpp does not compile"; exit 1
fi
echo "header check: the public headers of every layer compile"
