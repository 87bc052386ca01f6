#!/usr/bin/env bash
# Configures and builds into build/<name> (default: build/release).
#   scripts/build.sh [release|asan|windows] [extra cmake args...]
# windows cross-builds the Qt-free parts with mingw-w64; its tests run under Wine (label wine).
#   scripts/build.sh package [extra cmake args...]
# builds in build/release only what the Debian package holds and writes
# build/package/zentor_<version>_amd64.deb (CPack; needs help2man, see packaging/CMakeLists.txt).
#   scripts/build.sh windows-zip [extra cmake args...]
# builds zentorctl.exe in build/windows and writes build/package/zentorctl-<version>-windows.zip:
# the tool with the DLLs it imports beyond Windows' own, the report files and a German read-me.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
# Every build carries line tables only (-g1): enough for the file and line of a sanitizer report,
# a backtrace or a profile, at a quarter to a third less compile time than full debug information
# and a quarter of the object size. Extra arguments (e.g. -DCMAKE_CXX_FLAGS_DEBUG=-g) override them.
release_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
windows_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTOR_GUI=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
              -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
case "$kind" in
  release) dir=build/release; args=("${release_args[@]}") ;;
  asan)    dir=build/asan;    args=(-DCMAKE_BUILD_TYPE=Debug -DZENTOR_SANITIZE=ON -DZENTOR_GUI=OFF -DZENTOR_BENCH=OFF
                                    "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
  windows) dir=build/windows; args=("${windows_args[@]}") ;;
  package)
    cmake -S . -B build/release -G Ninja "${release_args[@]}" "$@" >/dev/null
    cmake --build build/release -j"$(nproc)" --target zentor_package_files
    rm -rf build/release/package
    (cd build/release && cpack -G DEB >/dev/null)
    mkdir -p build/package
    rm -f build/package/zentor_*.deb
    mv build/release/package/zentor_*.deb build/package/
    echo "written: $(ls build/package/zentor_*.deb)"
    exit 0 ;;
  windows-zip)
    cmake -S . -B build/windows -G Ninja "${windows_args[@]}" "$@" >/dev/null
    cmake --build build/windows -j"$(nproc)" --target zentorctl
    version=$(sed -n 's/^project(zentor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    name=zentorctl-$version-windows
    stage=build/windows-zip/$name
    rm -rf build/windows-zip && mkdir -p "$stage/reports"
    cp build/windows/cli/zentorctl.exe "$stage/"
    # The line tables of the build serve its tests; a download goes without them.
    strip=$(command -v x86_64-w64-mingw32-strip || true)
    [ -z "$strip" ] || "$strip" "$stage/zentorctl.exe"
    cp reports/*.RPT "$stage/reports/"
    # The read-me for Notepad: UTF-8 with its mark, CR LF, the version filled in.
    { printf '\xEF\xBB\xBF'; sed "s/@VERSION@/$version/" packaging/windows/LIESMICH.txt | sed 's/$/\r/'; } \
      >"$stage/LIESMICH.txt"
    # The build links -static; whatever the tool still imports beyond Windows' own DLLs goes with it.
    objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
    sysroot=/usr/x86_64-w64-mingw32/lib
    for dll in $("$objdump" -p "$stage/zentorctl.exe" | sed -n 's/^\s*DLL Name: //p'); do
      case "${dll,,}" in
        kernel32.dll|user32.dll|advapi32.dll|shell32.dll|msvcrt.dll|ws2_32.dll|ole32.dll|ntdll.dll|bcrypt.dll| \
        shlwapi.dll|ucrtbase.dll|api-ms-win-*) ;;
        *)
          found=$(find "$sysroot" /usr/lib/gcc/x86_64-w64-mingw32 -iname "$dll" 2>/dev/null | head -1)
          [ -n "$found" ] || { echo "build.sh: zentorctl.exe needs $dll, which is nowhere to be found" >&2; exit 1; }
          cp "$found" "$stage/" ;;
      esac
    done
    mkdir -p build/package
    rm -f "build/package/$name.zip"
    (cd build/windows-zip && zip -qrX "../package/$name.zip" "$name")
    echo "written: build/package/$name.zip ($(cd "$stage" && ls | tr '\n' ' '))"
    exit 0 ;;
  *) echo "build.sh: unknown build kind $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
