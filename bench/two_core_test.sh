#!/usr/bin/env bash
# The whole of scripts/test as CI runs it, from a fresh clone of this checkout's HEAD, on the
# processors given (default 0,1: a two-core machine), with no compiler cache. Prints the wall and
# CPU time of the run (GNU time) and keeps the log with a time stamp on every line.
# Usage: bench/two_core_test.sh [cpu-list] [work-folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}
work=${2:-$(mktemp -d /tmp/qm-two-core.XXXXXX)}
clone=$work/clone
git clone -q "$top" "$clone"
git -C "$clone" checkout -q "$(git -C "$top" rev-parse HEAD)"
# The page's packages as bootstrap would install them, taken from this checkout when present.
if [ -d "$top/web/node_modules" ]; then
  cp -a "$top/web/node_modules" "$clone/web/"
  touch "$clone/web/node_modules/.bootstrap-stamp"
fi
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
echo "run in $clone on processors $cpus; log $work/test.log"
set +e
(cd "$clone" && /usr/bin/time -v -o "$work/time.txt" taskset -c "$cpus" scripts/test 2>&1) |
  while IFS= read -r line; do printf '%s %s\n' "$(date +%T)" "$line"; done >"$work/test.log"
status=${PIPESTATUS[0]}
set -e
grep -E 'Elapsed|User time|System time|Maximum resident' "$work/time.txt"
echo "scripts/test exited with $status"
exit "$status"
