#!/usr/bin/env bash
# Installs what is missing, builds and stages the program folder build/rulmo/, then starts rulmo
# from it. When the program folder has no database yet, it gets the demonstration database of
# tools/mkdemo (two cars, three years of records), so that the report and the charts show data.
set -euo pipefail
cd "$(dirname "$0")"
# As many build jobs as the machine has processors, two at least.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -ge 2 ] 2>/dev/null || jobs=2
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs" --target rulmo mkdemo
if [ ! -d build/rulmo/base ]; then
  build/tools/mkdemo/mkdemo build/rulmo/base --settings build/rulmo
fi
cmake --build build -j"$jobs" --target stage
cd build/rulmo
exec ./rulmo "$@"
