#!/usr/bin/env bash
# Checks every C++ file that the repository tracks against .clang-format, without changing any.
# Names each file that is not formatted and exits 1; `clang-format -i FILE` formats one.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (bash scripts/install-deps.sh test)" >&2
  exit 2
fi
if ! files=$(git ls-files -- '*.cpp' '*.h'); then
  echo "check-format: git cannot list the tracked files here" >&2
  exit 2
fi
present=()
while IFS= read -r file; do
  [ -f "$file" ] && present+=("$file")   # a file deleted but not yet committed is no longer there
done <<<"$files"

report=$(clang-format --dry-run --Werror -- "${present[@]}" 2>&1)
status=$?
# Each violation starts "FILE:LINE:COLUMN: error:"; name every file once.
unformatted=$(grep -E '^[^[:space:]][^:]*:[0-9]+:[0-9]+: (error|warning):' <<<"$report" |
              cut -d: -f1 | sort -u)
if [ -n "$unformatted" ]; then
  echo "check-format: these files differ from .clang-format ($(clang-format --version)):"
  sed 's/^/  /' <<<"$unformatted"
  echo "format them with: clang-format -i FILE"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$report" >&2
  echo "check-format: clang-format failed" >&2
  exit 1
fi
echo "check-format: ${#present[@]} files formatted as .clang-format says"
