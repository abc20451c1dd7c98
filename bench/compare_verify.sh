#!/usr/bin/env bash
# Local verification of a synthetic 30,000-file, 2 GiB release (made on first use in
# $QM_BENCH_TREE, default /tmp/qm-bench-tree): verify_local_files with the full check against
# `openssl dgst -sha256` over the same files in two processes (the check's two threads), and the
# launch's run with the stamp cache against the full check. Rounds alternate ours and openssl so
# a change in the machine's load hits both. Usage: bench/compare_verify.sh [build-dir] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-3}
export QM_BENCH_TREE=${QM_BENCH_TREE:-/tmp/qm-bench-tree}
bench=$build/bench/verify_bench

QM_BENCH_PREPARE_ONLY=1 "$bench"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
cut -d' ' -f1 "$QM_BENCH_TREE/entries.tsv" >"$list"
cd "$QM_BENCH_TREE"
xargs -a "$list" -d '\n' cat >/dev/null  # from the page cache from here on: no disk measured

ms_of() {  # the real time in ms of one Google Benchmark run from its JSON
  python3 -c 'import json,sys
b=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]
print(sum(x["real_time"] for x in b)/len(b))'
}
seconds() { date +%s.%N; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=() openssl=() cached=()
for _ in $(seq "$rounds"); do
  ours+=("$("$bench" --benchmark_filter='^FullCheck' --benchmark_format=json 2>/dev/null | ms_of)")
  start=$(seconds)
  xargs -a "$list" -d '\n' -P 2 -n 256 openssl dgst -sha256 >/dev/null
  openssl+=("$(python3 -c "print(($(seconds) - $start) * 1000)")")
  cached+=("$("$bench" --benchmark_filter='^StampCache' --benchmark_format=json 2>/dev/null | ms_of)")
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$(awk '{s+=$2} END {printf "%.0f", s}' "$QM_BENCH_TREE/entries.tsv")" \
  "${ours[*]}" "${openssl[*]}" "${cached[*]}" <<'PY'
import statistics, sys
size = int(float(sys.argv[1]))
ours, openssl, cached = ([float(v) for v in a.split()] for a in sys.argv[2:5])
med = statistics.median
print(f"files: 30000, bytes: {size:,} ({size / 2**30:.2f} GiB); rounds: {len(ours)}")
print(f"full_check (2 threads)        median {med(ours):8.0f} ms  {size / med(ours) / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in ours]}")
print(f"openssl dgst -sha256 (-P 2)   median {med(openssl):8.0f} ms  {size / med(openssl) / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in openssl]}")
print(f"stamp cache (launch run)      median {med(cached):8.0f} ms  runs {['%.0f' % v for v in cached]}")
print(f"full_check speed / openssl speed = {med(openssl) / med(ours):.1%}  (goal >= 85 %)")
print(f"stamp cache time / full_check    = {med(cached) / med(ours):.1%}  (goal < 5 %)")
PY
