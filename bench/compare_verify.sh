#!/usr/bin/env bash
# Local verification of a synthetic 30,000-file, 2 GiB release (made on first use in
# $QM_BENCH_TREE, default /tmp/qm-bench-tree): verify_local_files with the full check against
# a plain C++ reference (bench/reference_hasher.cpp: the same list, two threads, 256 KiB reads,
# OpenSSL's SHA-256, nothing else) and against `openssl dgst -sha256` in two processes of 5,000
# files each, and the launch's run with the stamp cache against the full check. Rounds
# alternate the contenders so a change in the machine's load hits all of them.
# --busy N runs N busy loops beside every round (started before its first contender, ended
# after its last, each bounded by `timeout` should the script die), the neighbours a player's
# machine has; they inherit the script's processor set, so `taskset -c 6,7 ... --busy 1` makes
# one busy loop share two cores with the two hashing threads.
# Usage: bench/compare_verify.sh [--busy N] [build-dir] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
busy=0
if [ "${1:-}" = --busy ]; then
  busy=$2
  shift 2
fi
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-3}
export QM_BENCH_TREE=${QM_BENCH_TREE:-/tmp/qm-bench-tree}
bench=$build/bench/verify_bench
hasher=$build/bench/reference_hasher

QM_BENCH_PREPARE_ONLY=1 "$bench"
list=$(mktemp)
json=$(mktemp)
trap 'rm -f "$list" "$json"' EXIT
cut -d' ' -f1 "$QM_BENCH_TREE/entries.tsv" >"$list"
cd "$QM_BENCH_TREE"
xargs -a "$list" -d '\n' cat >/dev/null  # from the page cache from here on: no disk measured

# The real time in ms of one Google Benchmark run, read from its JSON once the run has ended: a
# reader started beside it in a pipe would take its processors while it is timed (a Python
# start-up costs over a second of CPU on a loaded machine), which the reference's awk does not.
bench_ms() {
  "$bench" --benchmark_filter="$1" --benchmark_format=json >"$json" 2>/dev/null
  python3 -c 'import json,sys
b=[b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type")=="iteration"]
print(sum(x["real_time"] for x in b)/len(b))' "$json"
}
seconds() { date +%s.%N; }

busy_pids=()
start_busy() {
  for _ in $(seq "$busy"); do
    timeout 900 sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}
stop_busy() {
  ((${#busy_pids[@]})) || return 0
  kill "${busy_pids[@]}" 2>/dev/null || true
  wait "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
}
trap 'stop_busy; rm -f "$list" "$json"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); busy loops per round: $busy"
ours=() reference=() openssl=() cached=()
for _ in $(seq "$rounds"); do
  start_busy
  ours+=("$(bench_ms '^FullCheck')")
  reference+=("$("$hasher" "$list" 2 | awk '{print $6}')")
  start=$(seconds)
  xargs -a "$list" -d '\n' -P 2 -n 5000 openssl dgst -sha256 >/dev/null
  openssl+=("$(python3 -c "print(($(seconds) - $start) * 1000)")")
  cached+=("$(bench_ms '^StampCache')")
  stop_busy
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$busy" "$(awk '{s+=$2} END {printf "%.0f", s}' "$QM_BENCH_TREE/entries.tsv")" \
  "${ours[*]}" "${reference[*]}" "${openssl[*]}" "${cached[*]}" <<'PY'
import statistics, sys
busy = int(sys.argv[1])
size = int(float(sys.argv[2]))
ours, reference, openssl, cached = ([float(v) for v in a.split()] for a in sys.argv[3:7])
med = statistics.median
print(f"files: 30000, bytes: {size:,} ({size / 2**30:.2f} GiB); rounds: {len(ours)}; busy loops: {busy}")
print(f"full_check (2 threads)        median {med(ours):8.0f} ms  {size / med(ours) / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in ours]}")
print(f"reference hasher (2 threads)  median {med(reference):8.0f} ms  {size / med(reference) / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in reference]}")
print(f"openssl dgst -sha256 (-P 2)   median {med(openssl):8.0f} ms  {size / med(openssl) / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in openssl]}")
print(f"stamp cache (launch run)      median {med(cached):8.0f} ms  runs {['%.0f' % v for v in cached]}")
# Ratios of the rounds taken pairwise (each round's contenders ran back to back), then their median.
print(f"full_check speed / reference  = {med([r / o for o, r in zip(ours, reference)]):.1%}  (goal >= 90 %)")
print(f"full_check speed / openssl    = {med([s / o for o, s in zip(ours, openssl)]):.1%}")
print(f"stamp cache time / full_check = {med([c / o for o, c in zip(ours, cached)]):.1%}  (goal <= 15 %)")
PY
