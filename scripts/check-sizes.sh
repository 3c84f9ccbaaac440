#!/bin/sh
# Files over 800 lines and functions over 80 lines in the given folders (default: the data layer
# and the application), measured by clang-tidy's function-size check over the build's compile
# commands. Usage: check-sizes.sh [BUILD_DIR] [FOLDER...]; run from the source root.
set -u
build=${1:-build}
[ $# -gt 0 ] && shift
folders=${*:-dbase db store app}
status=0
for folder in $folders; do
  for file in $(find "$folder" -name '*.cpp' -o -name '*.h' | sort); do
    lines=$(wc -l < "$file")
    if [ "$lines" -gt 800 ]; then echo "$file: $lines lines"; status=1; fi
  done
  for file in $(find "$folder" -name '*.cpp' | sort); do
    clang-tidy -p "$build" --quiet -checks='-*,readability-function-size' \
      -config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}' "$file" 2>/dev/null |
      grep 'warning:' | grep "^$(pwd)/$folder" && status=1
  done
done
exit $status
