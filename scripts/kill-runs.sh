#!/usr/bin/env bash
# Kills the program's own multi-step runs (final print with postings, accounting transfer, customer
# import with "vorher löschen?", deletion of invoiced orders, data reset) at every one of their
# file-system calls in turn, reruns each and compares the company with an uninterrupted run. The
# suite samples a dozen calls per run; this tries all of them and prints per run how many were
# tried and how they ended.
#   scripts/kill-runs.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
test -x "$build/exports/exports_kill_runs" || cmake --build "$build" --target exports_kill_runs
ZENTOR_KILL_ALL=1 "$build/exports/exports_kill_runs" | grep -E '^\[ kill points \]|^\[  (PASSED|FAILED)|FAILED|Failure'
