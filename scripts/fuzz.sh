#!/usr/bin/env bash
# Runs every fuzz harness of tests/fuzz for a while, one after another:
#   scripts/fuzz.sh [SECONDS per harness, default 300] [BUILD dir, default build]
# The harnesses come from the clang build that the build dir makes in BUILD/fuzz. New inputs
# gather in BUILD/tests/fuzz/corpus/<harness>; a finding is written to BUILD/tests/fuzz/findings/
# (the file is its reproducer) and makes the script fail. Each harness's log and final
# statistics (executions, time) go to BUILD/tests/fuzz/<harness>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${2:-build}
if [ -f "$build/fuzz-skipped.txt" ]; then
  echo "Fuzzing skipped: $(cat "$build/fuzz-skipped.txt")"
  exit 1
fi
cmake --build "$build" --target rulmo_fuzz
out=$build/tests/fuzz
mkdir -p "$out/findings"
failed=()
for pair in fuzz_dbf_table:table fuzz_dbf_sql:table fuzz_texts:texts fuzz_settings:settings \
    fuzz_app_exports:../../transfer/apps; do
  harness=${pair%%:*}
  seeds=tests/fuzz/seeds/${pair#*:}
  mkdir -p "$out/corpus/$harness"
  echo "== $harness: $seconds s"
  if QT_QPA_PLATFORM=offscreen "$build/fuzz/tests/fuzz/$harness" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$harness-" \
      "$out/corpus/$harness" "$seeds" >"$out/$harness.log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|^#[0-9]+ *DONE" "$out/$harness.log" || true
  else
    failed+=("$harness")
    grep -E "ERROR|SUMMARY|Test unit written|artifact" "$out/$harness.log" || tail -20 "$out/$harness.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (see $out/findings and the logs)"
  exit 1
fi
echo "No findings."
