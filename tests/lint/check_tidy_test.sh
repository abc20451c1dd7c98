#!/usr/bin/env bash
# The clang-tidy check on a small tree with the project's .clang-tidy: it must report a finding in
# src/ as file:line: check: message and fail, say nothing of files and headers outside src/, pass a
# clean tree, and skip (exit 77, saying why) where clang-tidy-19 is missing.
set -euo pipefail
check=$1
config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=$(python3 -c 'import sys; print(sys.executable)')

mkdir -p "$work/src" "$work/tests" "$work/other" "$work/build"
cp "$config" "$work/.clang-tidy"
printf 'int* other_null() { return 0; }\n' >"$work/other/outside.h"
printf 'int* clean() { return nullptr; }\n' >"$work/src/clean.cpp"
printf '#include "other/outside.h"\n\nint* fault() { return 0; }\n' >"$work/src/fault.cpp"
printf 'int* in_tests() { return 0; }\n' >"$work/tests/fault_test.cpp"
database() {  # database FILE...: a compile database of the given files under $work, with $flags
  local sep=''
  printf '[' >"$work/build/compile_commands.json"
  for f in "$@"; do
    printf '%s{"directory": "%s/build", "file": "%s/%s", "command": "c++ -I%s -std=c++23 %s -c %s/%s"}' \
      "$sep" "$work" "$work" "$f" "$work" "${flags:-}" "$work" "$f" >>"$work/build/compile_commands.json"
    sep=','
  done
  printf ']\n' >>"$work/build/compile_commands.json"
}
expect() {  # expect STATUS [PATH]: runs the check on $work
  local status=0
  env PATH="${2:-$PATH}" "$python" "$check" "$work" "$work/build" --jobs 2 >"$work/out" 2>&1 ||
    status=$?
  if [ "$status" -ne "$1" ]; then
    echo "exit $status, expected $1"; cat "$work/out"; exit 1
  fi
}

database src/clean.cpp tests/fault_test.cpp
expect 77 "$work/no-tools"
grep -q 'clang-tidy-19 is not installed' "$work/out"
if ! command -v clang-tidy-19 >/dev/null; then
  echo "clang-tidy check: clang-tidy-19 is not installed; only the skip was judged"; exit 77
fi
expect 0
database src/clean.cpp src/fault.cpp tests/fault_test.cpp
expect 1
grep -q '^src/fault.cpp:3: modernize-use-nullptr: use nullptr$' "$work/out"
if grep -q 'outside.h\|fault_test.cpp' "$work/out"; then
  echo "reported a file outside src/:"; cat "$work/out"; exit 1
fi
# Two files whose anonymous namespaces hold one name do not compile as one batch: each is read on
# its own, and a finding in one is still reported.
printf 'namespace {\nint helper() { return 1; }\n}  // namespace\nint one() { return helper(); }\n' \
  >"$work/src/one.cpp"
printf 'namespace {\nint helper() { return 2; }\n}  // namespace\nint two() { return helper(); }\nint* late() { return 0; }\n' \
  >"$work/src/two.cpp"
database src/one.cpp src/two.cpp
expect 1
grep -q '^src/two.cpp:5: modernize-use-nullptr: use nullptr$' "$work/out"
if grep -q 'redefinition' "$work/out"; then
  echo "reported the batch's own conflict:"; cat "$work/out"; exit 1
fi
# A build that turns warnings into errors: a compiler warning is the build's to judge, not a
# finding, and a file with one (an unused variable, in a batch and alone) still passes.
printf 'int quiet() {\n  int unused = 0;\n  return 1;\n}\n' >"$work/src/warns.cpp"
flags='-Wall -Werror' database src/warns.cpp
expect 0
flags='-Wall -Werror' database src/warns.cpp src/clean.cpp
expect 0
echo "clang-tidy check: all trees judged as expected"
