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
headers=$(git ls-files --cached --others --exclude-standard 'include/*.hpp')
if ! printf '%s\n' $headers | xargs -P "${JOBS:-$(nproc)}" -I{} \
    sh -c "printf '#include \"%s\"\n' \"\${1#include/}\" | $CXX -std=c++20 -fsyntax-only -Iinclude -x c++ - || { echo \"header does not compile alone: \$1\"; exit 1; }" _ {}; then
  echo "header check: FAILED"; exit 1
fi
echo "header check: every public header compiles alone"
