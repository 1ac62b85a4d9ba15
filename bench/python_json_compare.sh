#!/usr/bin/env bash
# Times python3's json module on the same synthetic state file that
# bench_json_state measures, so the two can be compared side by side.
#   bench/python_json_compare.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/bench_json_state"
[[ -x $bench ]] || { echo "build $bench first" >&2; exit 1; }

file=$(mktemp --suffix=.json)
trap 'rm -f "$file"' EXIT
"$bench" --dump="$file" >/dev/null

python3 - "$file" <<'PY'
import json, sys, time
path = sys.argv[1]
with open(path, "rb") as f:
    raw = f.read()
text = raw.decode("utf-8")
mb = len(raw) / 1e6

def best(fn, runs=3):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return min(times), result

load_s, doc = best(lambda: json.loads(text))
dump_s, out = best(lambda: json.dumps(doc, separators=(",", ":"), ensure_ascii=False))
print(f"python3 json: {mb:.1f} MB file")
print(f"  load: {load_s * 1000:.0f} ms, {mb / load_s:.0f} MB/s")
print(f"  dump: {dump_s * 1000:.0f} ms, {mb / dump_s:.0f} MB/s")
PY

echo "C++ (bench_json_state):"
"$bench" --benchmark_min_time=2 2>/dev/null | grep '^BM_'
