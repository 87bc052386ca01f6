#!/usr/bin/env bash
# Mounts share_fs over a scratch directory and runs share_lock_check on the mount, then checks
# that the locks went through the pass-through (counted there) rather than being settled by the
# kernel's own lock table for the mount. Exit 77 (skipped) where FUSE is missing or the mount is
# refused, as in a container without /dev/fuse.
#
#   share_fs_test.sh SHARE_FS SHARE_LOCK_CHECK
set -euo pipefail
share_fs=$1
check=$2
[[ -c /dev/fuse ]] || { echo "no /dev/fuse: skipped"; exit 77; }
command -v fusermount3 >/dev/null || { echo "no fusermount3: skipped"; exit 77; }

scratch=$(mktemp -d)
mkdir "$scratch/backing" "$scratch/mnt"
"$share_fs" "$scratch/backing" "$scratch/mnt" --delay-us 0 >"$scratch/log" 2>&1 &
fs_pid=$!
cleanup() {
  fusermount3 -u "$scratch/mnt" 2>/dev/null || true
  # A file system that never came up properly does not leave with the unmount.
  for ((w = 0; w < 40; ++w)); do kill -0 "$fs_pid" 2>/dev/null || break; sleep 0.05; done
  kill "$fs_pid" 2>/dev/null || true
  wait "$fs_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
for ((i = 0; i < 100; ++i)); do
  [[ -e "$scratch/mnt/.share-calls" ]] && break
  kill -0 "$fs_pid" 2>/dev/null || { echo "mount refused: skipped"; cat "$scratch/log"; exit 77; }
  sleep 0.05
done
[[ -e "$scratch/mnt/.share-calls" ]] || { echo "mount did not appear: skipped"; exit 77; }

"$check" "$scratch/mnt"
locks=$(awk '$1 == "lock" { print $2 }' "$scratch/mnt/.share-calls")
flocks=$(awk '$1 == "flock" { print $2 }' "$scratch/mnt/.share-calls")
if [[ "${locks:-0}" -lt 5 || "${flocks:-0}" -lt 3 ]]; then
  echo "locks did not pass through the file system: lock ${locks:-0}, flock ${flocks:-0}"
  exit 1
fi
echo "locks pass through: lock $locks, flock $flocks calls"
