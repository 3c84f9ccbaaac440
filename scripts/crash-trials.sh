#!/bin/sh
# Kills a run that changes a base folder at a few hundred random moments and checks after each
# kill that nothing committed is lost and no reader sees a change half done; then kills each
# change (the 1,000-line import too) at every one of its write calls, and plays back a journal
# killed at each call of its play-back.
#   scripts/crash-trials.sh [trials] [seed]      (defaults: 300 trials, seed 1)
# Needs the build of ./test.sh (build/); prints the count of trials and of records lost.
set -eu
cd "$(dirname "$0")/.."
trials=${1:-300}
seed=${2:-1}
cmake --build build --target test_crash_consistency test_journal rulmo_data_driver rulmo_fault_shim >/dev/null
RULMO_CRASH_TRIALS=$trials RULMO_CRASH_SEED=$seed QT_QPA_PLATFORM=offscreen \
  build/tests/faults/test_crash_consistency --gtest_filter='CrashConsistency.RunsKilledAtRandomMomentsLoseNothing'
RULMO_KILL_EVERY_CALL=1 QT_QPA_PLATFORM=offscreen \
  build/tests/faults/test_crash_consistency --gtest_filter='CrashConsistency.AKillAtAnyWriteCallLeavesEachTableBeforeOrAfter'
QT_QPA_PLATFORM=offscreen build/tests/faults/test_journal --gtest_filter='Journal.APlayBackKilledAtAnyCallIsPlayedBackAgain'
