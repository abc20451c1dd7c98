#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says.
set -euo pipefail
top=$1
cd "$top"
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' -print0 |
  sort -z | xargs -0 clang-format --dry-run -Werror
echo "format: every C++ file is formatted"
