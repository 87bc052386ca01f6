#!/usr/bin/env bash
# The program's own heavy paths as a station on a file server feels them: the customer and order
# windows on many records, 200 final prints with their postings and the accounting transfer,
# each with its data written on the local
# disk first and then moved onto the simulated share (bench/share_fs), where every call waits
# --delay-us and is counted. Prints the benchmarks' own lines, which add the share's calls per
# step.
#
#   scripts/bench-share-paths.sh [--build DIR] [--delay-us US] [--records N] [--orders N] [--invoices N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release delay_us=300 records=100000 orders=100000 invoices=1000
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --delay-us) delay_us=$2; shift 2 ;;
    --records) records=$2; shift 2 ;;
    --orders) orders=$2; shift 2 ;;
    --invoices) invoices=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--delay-us US] [--records N] [--orders N] [--invoices N]" >&2; exit 2 ;;
  esac
done
share_fs=$build/bench/share_fs
for b in "$share_fs" "$build/bench/customer_window_bench" "$build/bench/order_window_bench" "$build/bench/fibu_bench"; do
  [[ -x "$b" ]] || { echo "bench-share-paths.sh: no $b (build with benchmarks and libfuse3)" >&2; exit 2; }
done

source scripts/share-mount.sh
out=$(mktemp -d)
mnt=$out/mnt
cleanup() {
  share_unmount
  rm -rf "$out"
}
trap cleanup EXIT
mkdir "$out/backing" "$mnt"
share_mount "$share_fs" "$out/backing" "$mnt" "$delay_us" "$out/share_fs.log"

echo "simulated share: ${delay_us} us per call; data written locally, then moved onto the share"
export ZENTOR_BENCH_SHARE=$mnt QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/customer_window_bench" --records "$records" --opens 5 --words 20
"$build/bench/order_window_bench" --orders "$orders" --opens 5 --words 10 --switches 5
"$build/bench/fibu_bench" --invoices "$invoices" --customers 200 --finals 200
