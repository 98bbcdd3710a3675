#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format 14 makes of it with the
# tree's .clang-format files; lists those files. With --fix, formats them instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format="$(command -v clang-format-14 || true)"
if [ -z "$format" ]; then
  echo "format-check: clang-format-14 not found (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${sources[@]}"
  exit 0
fi
differing=()
for file in "${sources[@]}"; do
  [ -f "$file" ] || continue
  "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
if [ ${#differing[@]} -gt 0 ]; then
  echo "format-check: ${#differing[@]} file(s) differ from clang-format (scripts/format-check.sh --fix):" >&2
  printf '  %s\n' "${differing[@]}" >&2
  exit 1
fi
echo "format-check: ${#sources[@]} files formatted"
