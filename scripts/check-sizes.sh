#!/bin/sh
# Files over 800 lines and functions over 80 lines in the given folders (default: every source
# folder of the program, the tests and the tools aside), measured by clang-tidy's function-size
# check over the build's compile commands. Usage: check-sizes.sh [BUILD_DIR] [FOLDER...]; run from
# the source root. Without clang-tidy (scripts/install-deps.sh installs it) it fails.
set -u
build=${1:-build}
[ $# -gt 0 ] && shift
if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "check-sizes.sh: clang-tidy is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-sizes.sh: no $build/compile_commands.json (configure the build first)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  folders=$*
else
  # Every top-level folder with sources of its own list (CMakeLists.txt), but tests/ and tools/.
  folders=$(for list in */CMakeLists.txt; do dirname "$list"; done | grep -v -x -e tests -e tools)
fi
status=0
for folder in $folders; do
  for file in $(find "$folder" -name '*.cpp' -o -name '*.h' | sort); do
    lines=$(wc -l < "$file")
    if [ "$lines" -gt 800 ]; then echo "$file: $lines lines"; status=1; fi
  done
  for file in $(find "$folder" -name '*.cpp' | sort); do
    # A source this platform does not compile (registry_win32.cpp) has no compile command to
    # measure its functions with: its length is checked above, its functions where it is built.
    if ! grep -q "\"file\": \"$(pwd)/$file\"" "$build/compile_commands.json"; then
      echo "$file: not compiled in $build, functions not measured"
      continue
    fi
    output=$(clang-tidy -p "$build" --quiet -checks='-*,readability-function-size' \
      -config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}' "$file" 2>&1)
    if [ $? -ne 0 ] && ! printf '%s\n' "$output" | grep -q 'warning:'; then
      echo "$file: clang-tidy failed:"; printf '%s\n' "$output" | tail -5; status=1
    fi
    printf '%s\n' "$output" | grep 'warning:' | grep "^$(pwd)/$folder" && status=1
  done
done
exit $status
