#!/usr/bin/env bash
# Runs a command inside a desktop-like session of its own: a private D-Bus session bus with GNOME
# Keyring's Secret Service, its login keyring made and unlocked in a scratch home, so a test can
# store and read secrets as on a desktop without touching the caller's keyring.
#   scripts/with-keyring.sh COMMAND [ARGS...]
# scripts/install-deps.sh installs dbus and gnome-keyring.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with-keyring.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY ZENTOR_SECRETS
# The daemon reads the login keyring's password on standard input and exits with the session.
exec dbus-run-session -- bash -c '
  eval "$(printf "zentor-test" | gnome-keyring-daemon --unlock --components=secrets)"
  export ZENTOR_TEST_KEYRING=1
  exec "$@"' keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
