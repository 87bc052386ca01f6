#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the emulator CTest puts in front of every
# test of build/windows. The Wine prefix lives in the build directory, so a fresh clone needs no
# set-up in the home directory and a broken prefix goes with `rm -rf build/windows`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The first run creates the prefix; two tests doing that at once would trip over each other.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  exec 9>&-
fi
# The first Wine program of a run starts the Wine server, which would keep that test's output open
# until the last Wine program of the whole run ends, and ctest waits for the output: the test would
# time out long after it passed. Started here, away from any test's output, the server still goes
# a few seconds after the last program; when one runs already this returns at once.
wineserver </dev/null >/dev/null 2>&1 || true
exec wine "$@"
