#!/usr/bin/env bash
# Builds everything and runs every test: the release build with all tests, then every test that
# needs no Qt (base, engine, data, logic, exports, app, report core, command-line tool, fuzz replays) again
# under AddressSanitizer and UBSan, then the Qt-free parts cross-built for Windows with their tests
# under Wine (label wine, with the Linux test that runs beside the Windows build), then a replay of
# the fuzz corpora, and last the Debian package and the Windows download as users get them
# (scripts/package-test.sh: installs the package, runs it and removes it again). The release tests
# run while the sanitizer build compiles, and the sanitizer tests while the Windows build does.
# The sanitizer and Windows builds leave out every Qt part (ZENTOR_GUI=OFF). All builds treat
# compiler warnings as errors, and the sources must be formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says how long it took, so a slow CI run shows where its time went.
stage_start=$SECONDS
stage() {
  echo "== test.sh: $1 took $((SECONDS - stage_start)) s (total $SECONDS s)"
  stage_start=$SECONDS
}
scripts/install-deps.sh
stage "installing packages"
export QT_QPA_PLATFORM=offscreen

scripts/check-format.sh
stage "format check"

# A test run leaves a core idle for about a third of its time (processes starting, rivals
# waiting for a lock, Java starting), so each build's tests run while the next build compiles.
# Their output is kept apart and shown when they end.
tests_beside() {  # NAME LOG COMMAND...: runs COMMAND in the background, its output into LOG
  local name=$1 log=$2
  shift 2
  ("$@" >"$log" 2>&1) &
  beside_pid=$! beside_name=$name beside_log=$log
}
# A build that fails leaves no test run behind it.
trap '[ -z "${beside_pid:-}" ] || kill "$beside_pid" 2>/dev/null || true' EXIT
wait_tests() {
  local rc=0
  wait "$beside_pid" || rc=$?
  beside_pid=
  echo "== test.sh: $beside_name:"
  cat "$beside_log"
  [ "$rc" -eq 0 ] || { echo "== test.sh: $beside_name failed" >&2; exit "$rc"; }
}

scripts/build.sh release -DZENTOR_WERROR=ON
stage "release build"
mkdir -p build/logs
tests_beside "release tests" build/logs/release-tests.log \
  bash -c 'cd build/release && ctest --output-on-failure -j2 --timeout 600 -LE wine'
scripts/build.sh asan -DZENTOR_WERROR=ON
wait_tests
stage "release tests beside the sanitizer build"

# The e-invoice rules tests spend their time in the Java validator, not in our code; the writers
# they feed run under the sanitizers in the other e-invoice tests. Here a test is a whole program.
tests_beside "sanitizer tests" build/logs/asan-tests.log \
  bash -c "cd build/asan && ctest --output-on-failure -j2 --timeout 900 -LE wine -E '^exports_einvoice_validator\$'"
scripts/build.sh windows -DZENTOR_WERROR=ON
wait_tests
stage "sanitizer tests beside the Windows build"
# The first Wine program of a run starts the Wine server and Wine's own services, and they inherit
# that program's output: ctest waited for them minutes after the test had passed, and again for
# the first program after each idle gap. One server kept for the whole run, its services started
# with their output elsewhere, serves every test.
export WINEPREFIX=$PWD/build/windows/wine
scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || true  # makes the prefix on a fresh clone
wineserver -w || true
wineserver -p </dev/null >/dev/null 2>&1 || true
scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# A Windows test under Wine keeps a core busy little more than half of its time (Wine's server
# and process starts); four at once took the run from 341 to 214 s on two cores.
(cd build/windows && ctest --output-on-failure -j4 --timeout 600 -L wine)
(cd build/release && ctest --output-on-failure -j2 --timeout 600 -L wine)
stage "Windows tests"

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh replay
fi
stage "fuzz replay"

# Last, since it installs the package on this machine (and removes it again).
scripts/package-test.sh
stage "package test"
