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

# The targets and their seed folders (fuzz/targets.txt): seeds/<name> in fuzz/,
# built/<name> written by the build from the tests' fixture builders.
declare -A seeds=()
all=()
while read -r name folders; do
  [[ -z $name || $name == \#* ]] && continue
  all+=("$name")
  folders=" $folders"
  folders=${folders// seeds\// fuzz/seeds/}
  seeds[$name]=${folders// built\// $build/seeds/}
done <fuzz/targets.txt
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
