# Sourced by the benchmark scripts: mounts the simulated file server (bench/share_fs) and takes
# it down again.
#
#   share_mount SHARE_FS BACKING MOUNT DELAY_US LOG   # sets share_pid; exits 2 when it fails
#   share_unmount                                     # idempotent
share_pid=""
share_mnt=""

share_mount() {
  local share_fs=$1 backing=$2 mnt=$3 delay_us=$4 log=$5
  share_mnt=$mnt
  # The "server" answers at its own pace, not at the pace of the loaded station: it runs at a
  # higher priority than the engines.
  nice -n -10 "$share_fs" "$backing" "$mnt" --delay-us "$delay_us" >"$log" 2>&1 &
  share_pid=$!
  for ((i = 0; i < 100; ++i)); do
    [[ -e "$mnt/.share-calls" ]] && break
    kill -0 "$share_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -e "$mnt/.share-calls" ]] || { echo "$(basename "$0"): the share did not mount" >&2; cat "$log" >&2; exit 2; }
}

share_unmount() {
  [[ -n "$share_pid" ]] || return 0
  fusermount3 -u "$share_mnt" 2>/dev/null || true
  # A file system that never came up properly does not leave with the unmount.
  for ((w = 0; w < 40; ++w)); do kill -0 "$share_pid" 2>/dev/null || break; sleep 0.05; done
  kill "$share_pid" 2>/dev/null || true
  wait "$share_pid" 2>/dev/null || true
  share_pid=""
}
