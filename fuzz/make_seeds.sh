#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets into OUTDIR/<kind>/, one file per
# input, named by its SHA-1:
#   jobs        the sample job and its procedures, the jobs under seeds/jobs,
#               and the multi-record JCL texts written in the tests
#   statements  every JCL record of those jobs and every one-line JCL literal
#               of the tests
#   conditions  seeds/conditions.txt, the IF conditions of the jobs and the
#               literals of the condition tests
#   values      seeds/values.txt and the literals of the value tests
#   symbols     seeds/symbols.txt (definitions, a tab, the text) and the
#               literals of the substitution tests under fixed definitions
#   libraries   jobs with the members they reach, as split_sections reads
#               them (fuzz/fuzz_support.hpp): the files under seeds/libraries,
#               the sample job with its procedure library, and every job seed
#
#   bash fuzz/make_seeds.sh build/fuzz/seeds
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:?usage: make_seeds.sh OUTDIR}"
KINDS=(jobs statements conditions values symbols libraries)
for k in "${KINDS[@]}"; do rm -rf "${OUT:?}/$k"; mkdir -p "$OUT/$k"; done

# put KIND TEXT: one seed file (empty texts are skipped).
put() {
  [ -n "$2" ] || return 0
  local sum
  sum=$(printf '%s' "$2" | sha1sum | cut -c1-40)
  printf '%s' "$2" > "$OUT/$1/$sum"
}

# The C++ string literals of a file, one per line, escapes left as written.
literals() { grep -ohP '"(?:[^"\\]|\\.)*"' "$@" | sed 's/^"//; s/"$//'; }
# A literal's text: C escapes resolved (\" as a plain quote). A NUL cannot
# live in a shell variable: it is dropped, quietly.
unescape() { printf '%b' "${1//\\\"/\"}" | tr -d '\0'; }

# Multi-record JCL in the tests: runs of lines that each hold one literal
# starting with // or /*, joined as the compiler joins them.
test_jobs() {
  awk '
    function flush() { if (n >= 2) print joined; n = 0; joined = "" }
    /^[ \t]*"(\/\/|\/\*)([^"\\]|\\.)*"[ \t]*[,;)]*[ \t]*$/ {
      s = $0; sub(/^[ \t]*"/, "", s); sub(/"[ \t]*[,;)]*[ \t]*$/, "", s)
      joined = joined s; n++; next
    }
    { flush() }
    END { flush() }
  ' tests/*/*.cpp
}

job_files=(examples/sample/PAYROLL.jcl examples/sample/PROD.PROCLIB/*.jcl fuzz/seeds/jobs/*.jcl)
for f in "${job_files[@]}"; do
  text=$(cat "$f"; printf x); text=${text%x}
  put jobs "$text"
  while IFS= read -r rec || [ -n "$rec" ]; do
    rec=${rec%$'\r'}
    case "$rec" in
      //*|/\**) put statements "$rec" ;;
    esac
    if [[ "$rec" =~ ^//[^*].*[[:space:]][Ii][Ff][[:space:]]+(.*)[[:space:]][Tt][Hh][Ee][Nn] ]]; then
      put conditions "${BASH_REMATCH[1]}"
    fi
  done < "$f"
done
while IFS= read -r job; do put jobs "$(unescape "$job")"; done < <(test_jobs)

while IFS= read -r lit; do
  case "$lit" in
    //*|/\**|' '*//*) put statements "$(unescape "$lit")" ;;
  esac
done < <(literals tests/*/*.cpp)

while IFS= read -r line; do put conditions "$line"; done < fuzz/seeds/conditions.txt
while IFS= read -r lit; do put conditions "$(unescape "$lit")"; done < <(literals tests/model/condition_parser_test.cpp)

while IFS= read -r line; do put values "$line"; done < fuzz/seeds/values.txt
while IFS= read -r lit; do put values "$(unescape "$lit")"; done < <(literals tests/values/*.cpp)

while IFS=$'\t' read -r defs text; do put symbols "$defs"$'\n'"$text"; done < fuzz/seeds/symbols.txt
while IFS= read -r lit; do
  put symbols "HLQ=PROD MEM=PAY01 UNITS=(SYSDA,2) EMPTY="$'\n'"$(unescape "$lit")"
done < <(literals tests/symbols/substitution_test.cpp)

# Byte for byte: some are inputs the fuzzers found, NUL bytes and all.
for f in fuzz/seeds/libraries/*.txt; do cp "$f" "$OUT/libraries/$(sha1sum < "$f" | cut -c1-40)"; done
sample="$(cat examples/sample/PAYROLL.jcl)"$'\n'
for f in examples/sample/PROD.PROCLIB/*.jcl; do
  sample+="@@ PROD.PROCLIB($(basename "$f" .jcl))"$'\n'"$(cat "$f")"$'\n'
done
put libraries "$sample"
cp "$OUT"/jobs/* "$OUT/libraries/"

for k in "${KINDS[@]}"; do printf '%s: %s seeds\n' "$k" "$(find "$OUT/$k" -type f | wc -l)"; done
