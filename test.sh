#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; exits with its result.
set -euo pipefail
cd "$(dirname "$0")"
# As many build and test jobs as the machine has processors, two at least.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -ge 2 ] 2>/dev/null || jobs=2
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRULMO_WERROR=ON
cmake --build build -j"$jobs"
export QT_QPA_PLATFORM=offscreen
# The fuzz harnesses run as tests (about 20 s each) where clang with libFuzzer is found.
if [ -f build/fuzz-skipped.txt ]; then
  echo "Fuzzing skipped: $(cat build/fuzz-skipped.txt)"
fi
ctest --test-dir build --output-on-failure -j"$jobs"
