#!/usr/bin/env bash
# Kills the maintenance runs (reindex, the program-end compaction of the positions, the restore of
# a backup) at every one of their file-system calls in turn, reruns each and compares the company
# with an uninterrupted run. The suite samples a dozen calls per run; this tries all of them.
#   scripts/kill-points.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
test -x "$build/logic/logic_kill_points" || cmake --build "$build" --target logic_kill_points
ZENTOR_KILL_POINTS=all "$build/logic/logic_kill_points" | grep -E '^kill points|^\[  (PASSED|FAILED)|FAILED'
