#!/usr/bin/env bash
# Downloads from a loopback nginx (sendfile, keep-alive): one 1 GiB object and 1,000 objects of
# 256 KiB, through the update (four workers, ranged requests, SHA-256 while the bytes arrive, an
# fsync per object) against curl fetching the same objects: plain, followed by `sync` of every
# file (the reference: the update makes every object durable), and with the whole same work
# (openssl dgst -sha256 and sync of every file). Rounds alternate the tools so a
# change in the machine's load hits all of them. Usage: bench/compare_download.sh [build-dir] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-3}
export QM_BENCH_OBJECTS=${QM_BENCH_OBJECTS:-/tmp/qm-bench-objects}
port=${QM_BENCH_PORT:-18080}
export QM_BENCH_ORIGIN=http://127.0.0.1:$port
bench=$build/bench/download_bench
work=$(mktemp -d)
QM_BENCH_PREPARE_ONLY=1 "$bench"

cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work;
  proxy_temp_path $work;
  fastcgi_temp_path $work;
  uwsgi_temp_path $work;
  scgi_temp_path $work;
  server {
    listen 127.0.0.1:$port;
    root $QM_BENCH_OBJECTS;
  }
}
CONF
nginx -c "$work/nginx.conf" -e "$work/error.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do curl -s -o /dev/null "$QM_BENCH_ORIGIN/" && break; sleep 0.1; done

big=$(cat "$QM_BENCH_OBJECTS/big.txt")
for digest in $(cat "$QM_BENCH_OBJECTS/small.txt"); do
  printf 'url = "%s/releases/objects/%s"\noutput = "%s/small/%s"\n' "$QM_BENCH_ORIGIN" "$digest" "$work" "$digest"
done >"$work/small.curl"
cat "$QM_BENCH_OBJECTS/releases/objects/"* >/dev/null  # served from the page cache

ms_of() {  # real time in ms of the benchmark named $1 from Google Benchmark's JSON
  python3 -c 'import json,sys
print([b for b in json.load(sys.stdin)["benchmarks"] if b["name"].startswith(sys.argv[1])][0]["real_time"])' "$1"
}
timed() { local start; start=$(date +%s.%N); "$@"; python3 -c "print(($(date +%s.%N) - $start) * 1000)"; }
curl_big() { rm -f "$work/big"; curl -s -o "$work/big" "$QM_BENCH_ORIGIN/releases/objects/$big"; }
curl_big_sync() { curl_big; sync "$work/big"; }
curl_big_work() { curl_big; openssl dgst -sha256 "$work/big" >/dev/null; sync "$work/big"; }
curl_small() { rm -rf "$work/small"; mkdir "$work/small"; curl -s -Z --parallel-max 4 -K "$work/small.curl" 2>/dev/null; }
curl_small_sync() { curl_small; (cd "$work/small" && ls | xargs sync); }
curl_small_work() {
  curl_small
  (cd "$work/small" && ls | xargs -P 4 -n 250 openssl dgst -sha256 >/dev/null && ls | xargs sync)
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A runs
for _ in $(seq "$rounds"); do
  json=$("$bench" --benchmark_format=json 2>/dev/null)
  runs[ours_big]+=" $(ms_of OneLargeObject <<<"$json")"
  runs[ours_small]+=" $(ms_of ManySmallObjects <<<"$json")"
  runs[curl_big]+=" $(timed curl_big)"
  runs[curl_big_sync]+=" $(timed curl_big_sync)"
  runs[curl_big_work]+=" $(timed curl_big_work)"
  runs[curl_small]+=" $(timed curl_small)"
  runs[curl_small_sync]+=" $(timed curl_small_sync)"
  runs[curl_small_work]+=" $(timed curl_small_work)"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "${runs[ours_big]}" "${runs[curl_big]}" "${runs[curl_big_sync]}" "${runs[curl_big_work]}" \
  "${runs[ours_small]}" "${runs[curl_small]}" "${runs[curl_small_sync]}" "${runs[curl_small_work]}" <<'PY'
import statistics, sys
names = ["update, 1 GiB", "curl -o, 1 GiB", "curl -o + sync, 1 GiB", "curl + sha256 + sync, 1 GiB",
         "update, 1000 x 256 KiB", "curl -Z (4), 1000 x 256 KiB", "curl -Z (4) + sync",
         "curl -Z (4) + sha256 + sync"]
runs = [[float(v) for v in a.split()] for a in sys.argv[1:9]]
med = [statistics.median(r) for r in runs]
sizes = [2**30] * 4 + [1000 * 256 * 1024] * 4
for name, m, r, size in zip(names, med, runs, sizes):
    print(f"{name:32} median {m:7.0f} ms {size / m / 1e3:6.0f} MB/s  runs {['%.0f' % v for v in r]}")
def ratio(ours, tool):  # pairwise per round, then the median
    return statistics.median([t / o for o, t in zip(runs[ours], runs[tool])])
print(f"1 GiB:  update speed / (curl -o + sync) = {ratio(0, 2):.1%}  (goal >= 90 %); / plain curl = {ratio(0, 1):.1%}; / curl with the same work = {ratio(0, 3):.1%}")
print(f"1000 objects: update speed / (curl + sync) = {ratio(4, 6):.1%}  (goal >= 90 %); / plain curl = {ratio(4, 5):.1%}; / curl with the same work = {ratio(4, 7):.1%}")
PY
