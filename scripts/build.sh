#!/usr/bin/env bash
# Configures and builds into build/<name> (default: build/release).
#   scripts/build.sh [release|asan|windows] [extra cmake args...]
# windows cross-builds the Qt-free parts with mingw-w64; its tests run under Wine (label wine).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
# The sanitizer and Windows builds carry line tables only (-g1): enough for the file and line of a
# sanitizer report or a backtrace, at a third less compile time and a quarter of the object size.
# Extra arguments (e.g. -DCMAKE_CXX_FLAGS_DEBUG=-g) override them.
case "$kind" in
  release) dir=build/release; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build/asan;    args=(-DCMAKE_BUILD_TYPE=Debug -DZENTOR_SANITIZE=ON -DZENTOR_GUI=OFF -DZENTOR_BENCH=OFF
                                    "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
  windows) dir=build/windows; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTOR_GUI=OFF
                                    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                                    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake) ;;
  *) echo "build.sh: unknown build kind $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
