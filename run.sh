#!/usr/bin/env bash
# Installs what is missing, builds and stages the program folder build/rulmo/, then starts rulmo from it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target stage
if [ -x build/rulmo/rulmo ]; then
  exec build/rulmo/rulmo "$@"
fi
echo "The program folder is staged in build/rulmo/; the main window is not built yet."
