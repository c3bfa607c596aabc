#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, and names it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'Not formatted: %s\n' "${unformatted[@]}" >&2
  echo "Fix with: clang-format -i ${unformatted[*]}" >&2
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
