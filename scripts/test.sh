#!/usr/bin/env bash
# Builds everything and runs every test: the release build with all tests, then every test that
# needs no Qt (base, engine, data, logic, exports, app, report core, command-line tool, fuzz replays) again
# under AddressSanitizer and UBSan, then a replay of the fuzz corpora. The sanitizer build leaves
# out every Qt part (ZENTOR_GUI=OFF), so all of its tests are the Qt-free ones. Both builds treat
# compiler warnings as errors, and the sources must be formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

scripts/check-format.sh

scripts/build.sh release -DZENTOR_WERROR=ON
(cd build/release && ctest --output-on-failure -j2 --timeout 600)

scripts/build.sh asan -DZENTOR_WERROR=ON
(cd build/asan && ctest --output-on-failure -j2 --timeout 900)

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh replay
fi
