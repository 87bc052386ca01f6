#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; only missing ones.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  xvfb xauth poppler-utils fonts-dejavu-core xdotool imagemagick
  libxml2-utils nodejs
  libqpdf-dev qpdf libqrencode-dev zbar-tools default-jre-headless libsaxonhe-java
  clang libclang-rt-14-dev clang-format lld
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest wine64 wine
  help2man lintian desktop-file-utils zip unzip
  libcurl4-openssl-dev python3-aiosmtpd openssl zlib1g-dev libfuse3-dev fuse3 qt6-charts-dev
  libqt6opengl6-dev  # Qt Charts' CMake files ask for Qt OpenGL
  libsecret-1-dev gnome-keyring dbus libsecret-tools  # the desktop's keyring, and a session of it for its test
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
