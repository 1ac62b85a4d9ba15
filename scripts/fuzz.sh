#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang 16 in build-fuzz and runs one
# target, or every target in turn, for the given minutes each on two workers:
#   scripts/fuzz.sh [target|all] [minutes]      (all and 10 by default)
# The corpus of a target grows in build-fuzz/corpus/<target>; a finding is kept
# in build-fuzz/findings/<target>/. FUZZ_ARGS adds libFuzzer flags (for example
# FUZZ_ARGS=-ignore_crashes=1 to go on past a finding). Ends with executions per
# second and coverage per target.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
minutes=${2:-10}
build=build-fuzz

bash scripts/install-deps.sh --fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANTA_FUZZ=ON -DORVANTA_TESTS=OFF -DORVANTA_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets

# Seeds: the tests' fixtures that fit a target, and what fuzz_seeds builds
# from the tests' fixture builders.
"$build/fuzz/fuzz_discovery_index_writer" "$build/seeds/page_tests"
"$build/fuzz/fuzz_seeds" "$build/seeds/page_tests/discovery_index" "$build/seeds"
declare -A seeds=(
  [state_decode]="fuzz/seeds/state $build/seeds/state"
  [state_load]="fuzz/seeds/state $build/seeds/state"
  [faculty_workbook]="$build/seeds/faculty_workbook"
  [spa_workbook]="$build/seeds/spa_workbook"
  [grants_extract]="fuzz/seeds/grants_extract"
  [grants_replies]="fuzz/seeds/grants_replies"
  [feeds]="fuzz/seeds/feeds"
  [nsf_replies]="fuzz/seeds/nsf_replies"
  [nih_replies]="fuzz/seeds/nih_replies"
  [openalex_replies]="fuzz/seeds/openalex_replies"
  [crossref_replies]="fuzz/seeds/crossref_replies"
  [cloud_ai_replies]="fuzz/seeds/cloud_ai_replies"
  [dates_money]="fuzz/seeds/dates_money"
  [urls]="fuzz/seeds/urls"
  [html_readers]="fuzz/seeds/html"
  [collectors]="fuzz/seeds/html"
  [discovery_index]="$build/seeds/discovery_index"
  [routes]="fuzz/seeds/routes"
)
all=(state_decode state_load faculty_workbook spa_workbook grants_extract grants_replies feeds
  nsf_replies nih_replies openalex_replies crossref_replies cloud_ai_replies dates_money urls
  html_readers collectors discovery_index routes)
if [[ $target == all ]]; then
  targets=("${all[@]}")
elif [[ -v "seeds[$target]" ]]; then
  targets=("$target")
else
  echo "unknown target $target; one of: ${all[*]}" >&2
  exit 2
fi

# -fork=2 keeps two processes fuzzing all the time: a worker that finishes or
# finds something is replaced at once, and the corpus is merged between runs.
mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  read -ra seed_dirs <<<"${seeds[$t]}"
  echo "== $t: $minutes min"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$t" -fork=2 -max_total_time=$((minutes * 60)) -timeout=30 -rss_limit_mb=3072 \
    -artifact_prefix="$build/findings/$t/" ${FUZZ_ARGS:-} \
    "$build/corpus/$t" "${seed_dirs[@]}" >"$build/logs/$t.log" 2>&1 || true
done

# The last stats line of each run: "#N: cov: C ft: F corp: ... exec/s: E oom/timeout/crash: a/b/c ..."
printf '\n%-18s %10s %8s %8s %8s %s\n' target exec/s cov ft corpus oom/timeout/crash
for t in "${targets[@]}"; do
  line=$(grep -E '^#[0-9]+: cov: ' "$build/logs/$t.log" | tail -1 || true)
  field() { sed -nE "s|.* $1: ([^ ]+).*|\\1|p" <<<"$line"; }
  findings=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-18s %10s %8s %8s %8s %s  (%s files in findings)\n' "$t" "$(field exec/s)" "$(field cov)" \
    "$(field ft)" "$(field corp)" "$(field oom/timeout/crash)" "$findings"
done
