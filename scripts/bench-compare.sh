#!/usr/bin/env bash
# Runs bench/dbf_bench several times and prints the median of each line, so that a change can be
# judged against the figures last recorded in docs/table-engine.md. With --before, a second build
# of the benchmark (e.g. one of the commit before a change) runs alternately with the first, and
# both medians are printed with their ratio: on a busy machine only runs taken side by side compare.
#
#   scripts/bench-compare.sh [--runs N] [--before OLD_DBF_BENCH] [DBF_BENCH] [-- dbf_bench options]
#
# With --peer the other engine's benchmark (../shared/tools/peer/peer-bench, or --peer-bench PATH)
# runs alternately with ours on the same number of records (--records, default 100,000), and the
# script prints, per operation the two have in common, both medians in ops/s and the median of
# the per-round ratios ours/peer (and the same ratio in operations per CPU second, which a loaded
# machine moves less):
#
#   scripts/bench-compare.sh --peer [--runs N] [--records N] [--busy] [--nice N]
#                            [--share [--delay-us US]] [DBF_BENCH]
#
#   --busy      starts one CPU-bound loop per core beside both engines for the whole run
#   --nice N    runs both engines at the same niceness N (default 0)
#   --share     runs both on a simulated file server: build/release/bench/share_fs mounted over a
#               scratch directory, every call delayed by --delay-us (default 300) and counted;
#               the report adds the file-system calls per operation of each engine (default
#               records 20,000 there, as every call costs a round trip)
#
# DBF_BENCH defaults to build/release/bench/dbf_bench; the options after -- go to every run (for
# example --records 50000). Exit status 1 when a run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
before=""
bench=build/release/bench/dbf_bench
peer=""
peer_bench=../shared/tools/peer/peer-bench
records=""
busy=0
niceness=0
share=0
delay_us=300
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --peer) peer=1; shift ;;
    --peer-bench) peer=1; peer_bench=$2; shift 2 ;;
    --records) records=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    --nice) niceness=$2; shift 2 ;;
    --share) share=1; shift ;;
    --delay-us) delay_us=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
    *) bench=$1; shift ;;
  esac
done
if [[ -n "$peer" ]]; then
  exec scripts/bench-peer.sh "$bench" "$peer_bench" "$runs" "${records:-}" "$busy" "$niceness" \
    "$share" "$delay_us"
fi
for b in "$bench" ${before:+"$before"}; do
  [[ -x "$b" ]] || { echo "bench-compare.sh: no benchmark at $b" >&2; exit 2; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One line per measurement: "<name>\t<ops/s>", collected per build.
measure() {
  "$1" "${@:3}" | awk -v OFS='\t' 'NF >= 7 && $NF == "ops/s" {
      name = $1; for (i = 2; i <= NF - 6; ++i) name = name " " $i
      print name, $(NF - 1) }' >>"$out/$2"
}
for ((i = 1; i <= runs; ++i)); do
  [[ -n "$before" ]] && measure "$before" before "$@"
  measure "$bench" after "$@"
done

# The median of each name's figures, in the order the benchmark prints its lines.
medians() {
  awk -F'\t' '{ if (!($1 in n)) order[++k] = $1; v[$1, ++n[$1]] = $2 }
    END { for (j = 1; j <= k; ++j) { name = order[j]; m = n[name]
            for (a = 1; a <= m; ++a) s[a] = v[name, a]
            for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
            med = m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
            printf "%s\t%.0f\n", name, med } }' "$1"
}
if [[ -z "$before" ]]; then
  echo "median of $runs runs of $bench (ops/s)"
  medians "$out/after" | awk -F'\t' '{ printf "%-34s %12s\n", $1, $2 }'
else
  echo "medians of $runs alternating runs (ops/s): $before, then $bench"
  medians "$out/before" >"$out/mb"
  medians "$out/after" >"$out/ma"
  printf "%-34s %12s %12s  %5s\n" operation before after ratio
  awk -F'\t' 'NR == FNR { b[$1] = $2; next }
    { printf "%-34s %12s %12s  %5.2f\n", $1, b[$1], $2, (b[$1] > 0 ? $2 / b[$1] : 0) }' "$out/mb" "$out/ma"
fi
