#!/usr/bin/env bash
# fuzz.sh SECONDS [TARGET...]: runs the fuzz targets side by side. Their corpora, logs and findings
# are kept in target/fuzz/runs.
source "$(dirname "$0")/common.sh"
cd "$root"

fuzz_one() {
  local run=target/fuzz/runs/$2
  mkdir -p "$run/corpus"
  if "target/fuzz/tests/fuzz/fuzz_$2" -max_total_time="$1" -timeout=20 -artifact_prefix="$run/" \
    "$run/corpus" "tests/fuzz/seeds/$2" >"$run/log" 2>&1; then
    echo "$2: $(tail -n 1 "$run/log")"
  else
    echo "$2: FAILED; see $run/log"
    return 1
  fi
}
export -f fuzz_one

if (($# > 1)); then printf '%s\n' "${@:2}"; else ls tests/fuzz/seeds; fi |
  xargs -n1 -P"$(nproc)" bash -c 'fuzz_one "$0" "$1"' "$1"
