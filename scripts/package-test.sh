#!/usr/bin/env bash
# The program as a user installs it. Builds the Debian package (scripts/build.sh package), has
# lintian look at it (no errors allowed), installs it with apt-get, runs zentorctl from its
# installed place (--version, a demo with the installed report files, a list printed through
# them), starts zentor under Xvfb in a fresh user's home and saves the first start's question
# (out/screenshots/package_datenordner.png) and the company selection after it, checks that
# nothing under /usr was written, removes the package and checks that nothing of it is left.
# Then the Windows download (scripts/build.sh windows-zip): unpacked anew, zentorctl.exe runs
# from there under Wine and makes a demo with the report files it was shipped with.
#   scripts/package-test.sh [--no-windows]
# Needs root (apt-get), xvfb, xdotool and ImageMagick; scripts/install-deps.sh installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
windows=1
[ "${1:-}" = --no-windows ] && windows=0
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test.sh: installs the package with apt-get: run as root" >&2
  exit 2
fi
fail() { echo "package-test.sh: $*" >&2; exit 1; }

scripts/build.sh package
deb=$(ls "$root"/build/package/zentor_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "== lintian $(basename "$deb")"
lintian --fail-on error "$deb" || fail "lintian reports errors"

scratch=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' zentor 2>/dev/null | grep -q "install ok installed"; then
    apt-get purge -y -qq zentor >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Another zentor on this machine (an earlier run) goes first, so the test sees only this package.
if dpkg-query -W -f='${Status}' zentor 2>/dev/null | grep -q "install ok installed"; then
  apt-get purge -y -qq zentor >/dev/null
fi

echo "== apt-get install ./$(basename "$deb")"
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "./$(basename "$deb")" >/dev/null)
for f in /usr/bin/zentor /usr/bin/zentorctl /usr/share/zentor/reports/AUFTRAG.RPT /usr/share/zentor/help/index.html \
  /usr/share/applications/zentor.desktop /usr/share/icons/hicolor/48x48/apps/zentor.png \
  /usr/share/man/man1/zentor.1.gz /usr/share/man/man1/zentorctl.1.gz /usr/share/doc/zentor/copyright \
  /usr/share/doc/zentor/changelog.gz; do
  [ -e "$f" ] || fail "$f is not installed"
done
desktop-file-validate /usr/share/applications/zentor.desktop
zcat /usr/share/man/man1/zentorctl.1.gz | grep -q 'order finalise ORDER' || fail "zentorctl.1 does not list the commands"
touch "$scratch/installed"

# A fresh user: an empty home of its own, nothing of the machine's environment.
home=$scratch/home
mkdir -p "$home" "$scratch/run"
chmod 700 "$scratch/run"
as_user() { env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/run" LANG=C.UTF-8 "$@"; }

echo "== zentorctl from /usr/bin"
out=$(cd "$home" && as_user zentorctl --version)
[ "$out" = "zentorctl $version" ] || fail "zentorctl --version says '$out', the package is $version"
(cd "$home" && as_user zentorctl demo "$home/demo") >"$scratch/demo.out"
grep -q "report files: .*AUFTRAG.RPT" "$scratch/demo.out" || fail "the demo got no report files: $(cat "$scratch/demo.out")"
(cd "$home" && as_user zentorctl dbf check "$home/demo/FIRMA01") >/dev/null
(cd "$home" && as_user QT_QPA_PLATFORM=offscreen zentorctl --home "$home/demo" --company 1 list ARTSTGRP \
  --pdf "$home/artikel.pdf") >/dev/null
[ -s "$home/artikel.pdf" ] || fail "zentorctl list wrote no PDF"

echo "== zentor under Xvfb, first start"
mkdir -p out/screenshots
shots=$root/out/screenshots
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/run" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
  shots="$shots" scratch="$scratch" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    cd "$HOME"
    zentor >"$scratch/zentor1.log" 2>&1 & pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Datenordner" | head -1)
    sleep 1  # let the window paint itself before it is read off the screen
    import -window "$dialog" "$shots/package_datenordner.png"
    echo "saved out/screenshots/package_datenordner.png"
    # Ok: the proposed folder in the home gets the demo companies, made by the installed zentorctl.
    xdotool windowfocus --sync "$dialog" key Return
    selection=$(timeout 120 xdotool search --sync --onlyvisible --name "Firmenauswahl" | head -1)
    sleep 1
    import -window "$selection" "$shots/package_firmenauswahl.png"
    echo "saved out/screenshots/package_firmenauswahl.png"
    xdotool windowfocus --sync "$selection" key Escape
    wait $pid
    trap - EXIT
    # The second start remembers the folder: straight to the company selection.
    zentor >"$scratch/zentor2.log" 2>&1 & pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    selection=$(timeout 60 xdotool search --sync --onlyvisible --name "Firmenauswahl" | head -1)
    if xdotool search --onlyvisible --name "Datenordner" >/dev/null; then
      echo "the second start asked for the data folder again" >&2
      exit 1
    fi
    xdotool windowfocus --sync "$selection" key Escape
    wait $pid
    trap - EXIT
  ' || fail "the installed zentor did not go through its first start ($(cat "$scratch"/zentor*.log 2>/dev/null))"
grep -qx "DATENORDNER=$home/Lumo-Zentor/" "$home/.config/zentor/zentor.conf" || fail "the data folder is not remembered"
[ -f "$home/Lumo-Zentor/FIRMEN.TXT" ] || fail "the first start made no company list"
if ls "$home/Lumo-Zentor" | grep -qi '\.rpt$'; then fail "the data folder got copies of the report files"; fi

echo "== nothing under /usr written, then removed without leftovers"
dpkg --verify zentor || fail "installed files of the package were changed"
written=$(find /usr/bin/zentor /usr/bin/zentorctl /usr/share/zentor -newer "$scratch/installed" -print)
[ -z "$written" ] || fail "written under /usr: $written"
extra=$(comm -23 <(find /usr/share/zentor -type f | sort) <(dpkg -L zentor | sort))
[ -z "$extra" ] || fail "files under /usr/share/zentor that the package does not hold: $extra"
apt-get purge -y -qq zentor >/dev/null
left=$(ls -d /usr/bin/zentor /usr/bin/zentorctl /usr/share/zentor /usr/share/doc/zentor /usr/share/applications/zentor.desktop \
  /usr/share/man/man1/zentor.1.gz /usr/share/man/man1/zentorctl.1.gz /usr/share/icons/hicolor/*/apps/zentor.png 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
echo "package $(basename "$deb"): installed, run and removed"

if [ "$windows" = 1 ]; then
  echo "== the Windows download under Wine"
  scripts/build.sh windows-zip
  zip=$(ls "$root"/build/package/zentorctl-*-windows.zip)
  mkdir -p "$scratch/win"
  (cd "$scratch/win" && unzip -q "$zip")
  tool=$(ls "$scratch"/win/*/zentorctl.exe)
  [ -f "$(dirname "$tool")/LIESMICH.txt" ] || fail "the zip has no LIESMICH.txt"
  export WINEPREFIX=$root/build/windows/wine
  wine_tool() { scripts/wine-run.sh "$tool" "$@" </dev/null | tr -d '\r'; }
  out=$(wine_tool --version)
  [ "$out" = "zentorctl $version" ] || fail "zentorctl.exe --version says '$out'"
  # Wine's drive Z: is the machine's root.
  wine_tool demo "Z:$scratch/win-demo" >"$scratch/win-demo.out" || fail "zentorctl.exe demo failed"
  [ -f "$scratch/win-demo/AUFTRAG.RPT" ] || fail "zentorctl.exe demo copied no report files: $(cat "$scratch/win-demo.out")"
  wine_tool dbf check "Z:$scratch/win-demo/FIRMA01" >/dev/null || fail "the Windows demo's tables are not sound"
  echo "windows download $(basename "$zip"): unpacked and run under Wine"
fi
