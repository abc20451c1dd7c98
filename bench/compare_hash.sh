#!/usr/bin/env bash
# SHA-256 of one 1 GiB file: our check_file_hash against the OpenSSL single-core ceiling and
# sha256sum, measured in the same run. Usage: bench/compare_hash.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
file=${QM_BENCH_FILE:-/tmp/qm-bench-1g.bin}
size=$((1 << 30))

if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$size" ]; then
  head -c "$size" /dev/urandom >"$file"
fi
cat "$file" >/dev/null  # warm the page cache so every tool reads from memory

ours=$(QM_BENCH_FILE="$file" "$build/bench/hash_bench" --benchmark_filter=CheckFileHash \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c 'import json,sys
d=json.load(sys.stdin)
print([b for b in d["benchmarks"] if b["name"].endswith("_median")][0]["bytes_per_second"])')

ceiling=$(openssl speed -evp sha256 -bytes 262144 -seconds 3 2>/dev/null |
  awk '/^sha256/ { v=$NF; sub(/k$/, "", v); print v * 1000 }')

start=$(date +%s.%N)
sha256sum "$file" >/dev/null
end=$(date +%s.%N)
coreutils=$(python3 -c "print($size / ($end - $start))")

python3 - "$ours" "$ceiling" "$coreutils" <<'PY'
import sys
ours, ceiling, coreutils = map(float, sys.argv[1:])
mb = lambda v: f"{v / 1e6:,.0f} MB/s"
print(f"check_file_hash      {mb(ours)}")
print(f"openssl speed (1 core, 256 KiB blocks) {mb(ceiling)}")
print(f"sha256sum            {mb(coreutils)}")
print(f"ours / openssl ceiling = {ours / ceiling:.1%}")
print(f"ours / sha256sum       = {ours / coreutils:.1%}")
PY
