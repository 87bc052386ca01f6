#!/usr/bin/env bash
# Builds everything and runs every test: the release build with all tests, then every test that
# needs no Qt (base, engine, data, logic, exports, app, report core, command-line tool, fuzz replays) again
# under AddressSanitizer and UBSan, then the Qt-free parts cross-built for Windows with their tests
# under Wine (label wine, with the Linux test that runs beside the Windows build), then a replay of
# the fuzz corpora, and last the Debian package and the Windows download as users get them
# (scripts/package-test.sh: installs the package, runs it and removes it again). The sanitizer and
# Windows builds leave out every Qt part (ZENTOR_GUI=OFF). All
# builds treat compiler warnings as errors, and the sources must be formatted as .clang-format says.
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

scripts/build.sh release -DZENTOR_WERROR=ON
stage "release build"
(cd build/release && ctest --output-on-failure -j2 --timeout 600 -LE wine)
stage "release tests"

scripts/build.sh asan -DZENTOR_WERROR=ON
stage "sanitizer build"
# The e-invoice rules tests spend their time in the Java validator, not in our code; the writers
# they feed run under the sanitizers in the other e-invoice tests. Here a test is a whole program.
(cd build/asan && ctest --output-on-failure -j2 --timeout 900 -LE wine -E '^exports_einvoice_validator$')
stage "sanitizer tests"

scripts/build.sh windows -DZENTOR_WERROR=ON
stage "Windows build"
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
(cd build/windows && ctest --output-on-failure -j2 --timeout 600 -L wine)
(cd build/release && ctest --output-on-failure -j2 --timeout 600 -L wine)
stage "Windows tests"

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh replay
fi
stage "fuzz replay"

# Last, since it installs the package on this machine (and removes it again).
scripts/package-test.sh
stage "package test"
