#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted by the repository's .clang-format, with one pinned
# clang-format (Debian 12's): another version formats a few constructs differently.
#   tools/check-format.sh        list the files that differ and fail
#   tools/check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="clang-format-14"
command -v "$clang_format" >/dev/null || { echo "check-format: $clang_format is missing (apt-get install clang-format-14)" >&2; exit 2; }
jobs="${ORVEK_JOBS:-$(nproc)}"

mode=(--dry-run -Werror)
case "${1:-}" in
  "") ;;
  --fix) mode=(-i) ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

# Tracked files only: build folders and scratch files are not the tree's.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 32 -P "$jobs" "$clang_format" "${mode[@]}"; then
  echo "check-format: the files above are not formatted; tools/check-format.sh --fix formats them" >&2
  exit 1
fi
[ "${1:-}" = --fix ] || echo "check-format: $(git ls-files '*.cpp' '*.h' | wc -l) files formatted"
