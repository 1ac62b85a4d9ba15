#!/usr/bin/env bash
# The state file in fresh processes: each operation runs once in a process of
# its own (bench_json_state --once), five rounds with the operations
# interleaved, so that the program's load and save meet their anchors under
# the same machine load. Prints min and median seconds and the ratios.
#   bench/state_file_fresh.sh [BUILD_DIR] [ROUNDS]   (default build, 5)
# CPUS (default 6,7) pins the runs to a few cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
bench="$build/bench/bench_json_state"
[[ -x $bench ]] || { echo "build $bench first (-DORVANTA_BENCH=ON)" >&2; exit 1; }

work=$(mktemp -d /tmp/orvanta-fresh-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --dump="$work/state.json" >/dev/null
mkdir -p "$work/out"

ops=(load simdjson rapidjson-read read save rapidjson-write)
results="$work/results.txt"
for ((r = 1; r <= rounds; r++)); do
  for op in "${ops[@]}"; do
    secs=$(taskset -c "${CPUS:-6,7}" "$bench" --once="$op" "$work/state.json" "$work/out")
    echo "$op $secs" >>"$results"
  done
done

python3 - "$results" "$(stat -c %s "$work/state.json")" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    op, secs = line.split()
    times.setdefault(op, []).append(float(secs))
mb = int(sys.argv[2]) / 1e6
print(f"state file {mb:.1f} MB, {len(next(iter(times.values())))} fresh-process runs each")
print(f"{'operation':<16}{'min s':>9}{'median s':>10}{'MB/s (med)':>12}")
for op, ts in times.items():
    med = statistics.median(ts)
    print(f"{op:<16}{min(ts):>9.3f}{med:>10.3f}{mb / med:>12.1f}")
def ratio(a, b, target):
    lo, med = min(times[a]) / min(times[b]), statistics.median(times[a]) / statistics.median(times[b])
    print(f"{a} / {b}: {lo:.2f}x (min), {med:.2f}x (median); target at most {target}")
ratio("load", "simdjson", "1.2x")
ratio("load", "rapidjson-read", "-")
ratio("save", "rapidjson-write", "1.1x")
ratio("load", "read", "-")
PY
