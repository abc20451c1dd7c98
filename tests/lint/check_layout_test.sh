#!/usr/bin/env bash
# The layout check on small trees: it must refuse an operating-system header in a core folder, a
# toolkit header outside the shell, a file opened by hand outside the platform layer, a folder
# that includes one the folder order puts above it, a folder the order does not name, and an
# include cycle between folders, and pass a clean tree.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree() {  # tree NAME: a fresh tree with a clean layout
  rm -rf "$work/$1"
  mkdir -p "$work/$1/src/common" "$work/$1/src/update" "$work/$1/src/platform/posix"
  printf '#include <string>\n' >"$work/$1/src/common/a.h"
  printf '#include "common/a.h"\n' >"$work/$1/src/update/b.cpp"
  printf '#include <unistd.h>\n#include "common/a.h"\n' >"$work/$1/src/platform/posix/c.cpp"
}
expect() {  # expect STATUS NAME
  local status=0
  python3 "$check" "$work/$2" >"$work/out" 2>&1 || status=$?
  if [ "$status" -ne "$1" ]; then
    echo "tree $2: exit $status, expected $1"; cat "$work/out"; exit 1
  fi
}

tree clean; expect 0 clean
tree os; printf '#include <unistd.h>\n' >>"$work/os/src/update/b.cpp"; expect 1 os
grep -q 'src/update/b.cpp:2: operating-system header <unistd.h>' "$work/out"
tree gtk; printf '#include <gtk/gtk.h>\n' >>"$work/gtk/src/platform/posix/c.cpp"; expect 1 gtk
for opening in 'std::ifstream in(path);' 'std::ofstream(path) << x;' 'FILE* f = fopen(p, "r");' \
               'int fd = ::open(p, O_RDONLY);' '#include <fstream>'; do
  tree open; printf '%s\n' "$opening" >>"$work/open/src/update/b.cpp"; expect 1 open
  grep -q 'src/update/b.cpp:2: file opened outside the platform file layer' "$work/out"
done
tree layer; printf 'int fd = ::open(p, O_RDONLY);\n// std::ifstream in a comment\n' >>"$work/layer/src/platform/posix/c.cpp"
printf 'auto f = File::open_read(p);\nauto w = WritableFile::open(files, p, true, out);\n' >>"$work/layer/src/update/b.cpp"
expect 0 layer
tree cycle; printf '#include "update/b.h"\n' >"$work/cycle/src/common/d.cpp"; touch "$work/cycle/src/update/b.h"
expect 1 cycle
grep -q 'include cycle between folders: common <-> update' "$work/out"
tree upward; printf '#include "update/b.h"\n' >>"$work/upward/src/platform/posix/c.cpp"
touch "$work/upward/src/update/b.h"; expect 1 upward
grep -q 'src/platform/posix/c.cpp:3: platform/posix includes update, which the folder order puts above it' "$work/out"
tree undeclared; mkdir -p "$work/undeclared/src/extras"
printf '#include "common/a.h"\n' >"$work/undeclared/src/extras/e.cpp"; expect 1 undeclared
grep -q 'src/extras: folder missing from the folder order' "$work/out"
echo "layout check: all trees judged as expected"
