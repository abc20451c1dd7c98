#!/usr/bin/env bash
# scripts/hunt on a small ctest project: a test that fails every third run must be counted over all
# of its runs with its first failure's output, a passing test and tests that skip themselves must
# not be reported as failed, a test that could not run (a missing program, a failed fixture) and a
# round that leaves files in its TMPDIR must be reported and fail the hunt, the exit status must say
# so, the default jobs must follow the processors the hunt may use, and the busy loops and the tests
# still running must be gone when the hunt ends, also when a signal ends it, which must remove its
# folder and fail it.
set -euo pipefail
hunt=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/project" "$work/bin"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(hunt_fixture NONE)
enable_testing()
add_test(NAME fixture.every_third_fails COMMAND sh -c
  "n=$(( $(cat $ENV{HUNT_WORK}/count 2>/dev/null || echo 0) + 1 )); echo $n >$ENV{HUNT_WORK}/count;
   printf '\\033[31mrun %s\\033[0m\\n' $n; [ $((n % 3)) -ne 0 ]")
add_test(NAME fixture.passes COMMAND true)
add_test(NAME fixture.skips COMMAND sh -c "exit 77")
add_test(NAME fixture.skips_by_output COMMAND sh -c "echo '[  SKIPPED ] not here'")
add_test(NAME slow.sleeps COMMAND sh -c "echo $$ >$ENV{HUNT_WORK}/sleeper; exec sleep 600")
set_tests_properties(fixture.skips PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(fixture.skips_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME absent.program COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/no-such-program)
add_test(NAME absent.setup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/no-such-program)
add_test(NAME absent.needs_setup COMMAND true)
set_tests_properties(absent.setup PROPERTIES FIXTURES_SETUP broken)
set_tests_properties(absent.needs_setup PROPERTIES FIXTURES_REQUIRED broken)
# Fails unless its TMPDIR is a fresh one, and leaves a file there.
add_test(NAME litter.leaves_a_file COMMAND sh -c
  "[ -d \"$TMPDIR\" ] && [ -z \"$(ls -A \"$TMPDIR\")\" ] && touch \"$TMPDIR/left-behind\"")
EOF
export HUNT_WORK=$work
cmake -S "$work/project" -B "$work/build" >/dev/null
# A busy loop that leaves its process id behind, so the test can see that it was ended.
printf '#!/bin/sh\necho $$ >>"%s/busy"\nexec sleep 600\n' "$work" >"$work/bin/yes"
chmod +x "$work/bin/yes"
export PATH="$work/bin:$PATH"

# A wait for what must happen polls every tenth of a second for up to 240 s, the tests' one
# patience bound.
patience=2400
running() {  # running PID: the process exists and is no zombie waiting to be reaped
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}
all_gone() {  # all_gone FILE...: every process listed in the files ends
  local pid
  for pid in $(cat "$@"); do
    for _ in $(seq "$patience"); do running "$pid" || continue 2; sleep 0.1; done
    echo "process $pid is still running"; return 1
  done
}

status=0
"$hunt" -B "$work/build" -R fixture --runs 6 -j 3 --busy 2 -o "$work/report" >"$work/out" 2>&1 ||
  status=$?
if [ "$status" -ne 1 ]; then echo "exit $status, expected 1"; cat "$work/out"; exit 1; fi
cmp -s <(sed -n '/^FAILED/,$p' "$work/out") "$work/report" || { echo "the report file differs"; exit 1; }
grep -qx 'FAILED fixture.every_third_fails: 2 / 6  (first failure: Failed)' "$work/report" ||
  { echo "expected 2 failures in 6 runs"; cat "$work/report"; exit 1; }
# The first failure was the third run, not the sixth, and its colour codes are gone.
grep -qx '    run 3' "$work/report" || { echo "not the first failure's output"; cat "$work/report"; exit 1; }
if grep -q 'run 6' "$work/report"; then echo "a later run's output"; cat "$work/report"; exit 1; fi
if grep -q 'FAILED fixture.passes\|FAILED fixture.skips\|NOT RUN' "$work/report"; then
  echo "a passing or skipping test reported"; cat "$work/report"; exit 1
fi
for line in 'skipped fixture.skips: in 6 rounds' 'skipped fixture.skips_by_output: in 6 rounds'; do
  grep -qxF "$line" "$work/report" || { echo "missing: $line"; cat "$work/report"; exit 1; }
done
summary='hunt: 1 of 4 tests failed at least once, 2 failures in 12 runs, 0 did not run, 0 rounds left'
grep -q "^$summary files; 6 rounds, 3 jobs, 2 busy loops" "$work/report" ||
  { echo "wrong summary"; cat "$work/report"; exit 1; }
[ "$(wc -l <"$work/busy")" -eq 2 ] || { echo "expected 2 busy loops"; exit 1; }
all_gone "$work/busy"

# Every run passing or skipping itself: exit 0. A regex that matches nothing: exit 2, not a silent
# pass.
"$hunt" -B "$work/build" -R 'fixture\.(passes|skips)' --runs 3 --busy 0 >"$work/out" 2>&1 ||
  { echo "a passing hunt failed"; cat "$work/out"; exit 1; }
status=0
"$hunt" -B "$work/build" -R no.such.test --runs 1 --busy 0 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "exit $status for no test, expected 2"; cat "$work/out"; exit 1; }

# Tests that could not run (nothing failed) are named with the reason, and fail the hunt.
status=0
"$hunt" -B "$work/build" -R absent --runs 2 --busy 0 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "exit $status for tests not run, expected 1"; cat "$work/out"; exit 1; }
for line in 'NOT RUN absent.program: in 2 of 2 rounds  (first: Unable to find executable)' \
  'NOT RUN absent.needs_setup: in 2 of 2 rounds  (first: Fixture dependency failed)'; do
  grep -qxF "$line" "$work/out" || { echo "missing: $line"; cat "$work/out"; exit 1; }
done
grep -q '^hunt: 0 of 3 tests failed at least once, 0 failures in 0 runs, 3 did not run,' "$work/out" ||
  { echo "wrong summary"; cat "$work/out"; exit 1; }

# Each round runs in a fresh TMPDIR, and a file left there fails the round.
status=0
"$hunt" -B "$work/build" -R litter --runs 2 --busy 0 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "exit $status for files left, expected 1"; cat "$work/out"; exit 1; }
for round in 1 2; do
  grep -qxF "LEFT FILES in round $round's TMPDIR: left-behind" "$work/out" ||
    { echo "round $round's file not reported"; cat "$work/out"; exit 1; }
done
summary='hunt: 0 of 1 tests failed at least once, 0 failures in 2 runs, 0 did not run, 2 rounds left'
grep -q "^$summary files;" "$work/out" || { echo "wrong summary"; cat "$work/out"; exit 1; }

# The default jobs and busy loops follow the processors the hunt may use, not the machine's.
taskset -c 0 "$hunt" -B "$work/build" -R fixture.passes --runs 1 >"$work/out" 2>&1 ||
  { echo "a passing hunt failed"; cat "$work/out"; exit 1; }
grep -q ' 1 rounds, 2 jobs, 0 busy loops,' "$work/out" ||
  { echo "not the jobs of one processor"; cat "$work/out"; exit 1; }

# --timeout ends a test that sets none, and the report says it timed out.
status=0
"$hunt" -B "$work/build" -R slow --runs 1 --busy 0 --timeout 2 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "exit $status for a timeout, expected 1"; cat "$work/out"; exit 1; }
grep -qx 'FAILED slow.sleeps: 1 / 1  (first failure: Timeout)' "$work/out" || { cat "$work/out"; exit 1; }
all_gone "$work/sleeper"
rm -f "$work/sleeper"

# Ended by a signal while a test runs (SIGTERM, Ctrl+C's SIGINT, a closed terminal's SIGHUP): the
# exit status says so, the hunt's folder is gone, and the busy loops, ctest and the test itself end
# with it. A background job of a script ignores SIGINT, which the hunt would keep ignoring:
# env --default-signal gives it SIGINT as a terminal's job has it.
for sig in TERM INT HUP; do
  rm -f "$work/busy" "$work/sleeper"
  mkdir "$work/tmp-$sig"
  TMPDIR="$work/tmp-$sig" env --default-signal=INT \
    "$hunt" -B "$work/build" -R slow --runs 1 --busy 2 >"$work/out" 2>&1 &
  hunt_pid=$!
  for _ in $(seq "$patience"); do
    [ -s "$work/sleeper" ] && [ "$(wc -l <"$work/busy" 2>/dev/null || echo 0)" -eq 2 ] && break
    sleep 0.1
  done
  [ -s "$work/sleeper" ] || { echo "the slow test never started"; exit 1; }
  kill -"$sig" "$hunt_pid"
  status=0
  wait "$hunt_pid" || status=$?
  expected=$((128 + $(kill -l "$sig")))
  [ "$status" -eq "$expected" ] ||
    { echo "exit $status after SIG$sig, expected $expected"; cat "$work/out"; exit 1; }
  [ -z "$(ls -A "$work/tmp-$sig")" ] ||
    { echo "SIG$sig left: $(ls -A "$work/tmp-$sig")"; exit 1; }
  all_gone "$work/busy" "$work/sleeper"
done
