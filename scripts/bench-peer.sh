#!/usr/bin/env bash
# The side-by-side part of scripts/bench-compare.sh (--peer): our dbf_bench and the other engine's
# peer-bench in alternating rounds on the same machine, optionally beside a CPU load and on the
# simulated share. Called by bench-compare.sh with its options already read:
#
#   bench-peer.sh DBF_BENCH PEER_BENCH RUNS RECORDS BUSY NICE SHARE DELAY_US
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$1 peer_bench=$2 runs=$3 records=$4 busy=$5 niceness=$6 share=$7 delay_us=$8
if [[ -z "$records" ]]; then
  records=$([[ "$share" == 1 ]] && echo 20000 || echo 100000)
fi
for b in "$bench" "$peer_bench"; do
  [[ -x "$b" ]] || { echo "bench-compare.sh: no benchmark at $b" >&2; exit 2; }
done

source scripts/share-mount.sh
out=$(mktemp -d)
spinners=()
mnt=""
cleanup() {
  for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
  share_unmount
  rm -rf "$out"
}
trap cleanup EXIT

base=${TMPDIR:-/tmp}
if [[ "$share" == 1 ]]; then
  share_fs=$(dirname "$bench")/share_fs
  [[ -x "$share_fs" ]] || { echo "bench-compare.sh: no share_fs beside $bench (libfuse3 missing?)" >&2; exit 2; }
  mkdir "$out/backing" "$out/mnt"
  mnt=$out/mnt
  share_mount "$share_fs" "$out/backing" "$mnt" "$delay_us" "$out/share_fs.log"
  base=$mnt
fi

if [[ "$busy" == 1 ]]; then
  for ((i = 0; i < $(nproc); ++i)); do
    ( while :; do :; done ) &
    spinners+=($!)
  done
fi

echo "side by side: $runs alternating rounds, $records records, shared, nice $niceness," \
  "$([[ "$busy" == 1 ]] && echo "busy ($(nproc) CPU loops beside)" || echo "no extra load")," \
  "$([[ "$share" == 1 ]] && echo "simulated share (${delay_us} us per call)" || echo "local disk")"
echo "load before: $(uptime)"

# Runs one benchmark; with the share, every output line gets the call counts of that moment.
run_one() {
  local file=$1
  shift
  if [[ "$share" == 1 ]]; then
    nice -n "$niceness" "$@" | while IFS= read -r line; do
      printf '%s\t%s\n' "$line" "$(tr '\n' ' ' <"$mnt/.share-calls")"
    done >"$file"
  else
    nice -n "$niceness" "$@" >"$file"
  fi
}

# One line per operation: name, ops/s, calls per op, reads, writes, locks, stats, other (per op).
normalize() {
  awk -F'\t' -v engine="$1" '
    function calls(snap,   n, i, a, k) {
      delete now; n = split(snap, a, " ")
      for (i = 1; i + 1 <= n; i += 2) now[a[i]] = a[i + 1]
    }
    {
      line = $1; have = NF > 1
      if (have) calls($2)
      n = split(line, f, " ")
      name = ""; ops = 0; secs = -1; cpu = -1
      if (engine == "ours" && n >= 9 && f[n] == "cpu-s") { cpu = f[n - 1]; n -= 2 }
      if (engine == "ours" && n >= 7 && f[n] == "ops/s") {
        for (i = 1; i <= n - 6; ++i) name = name (i > 1 ? " " : "") f[i]
        ops = f[n - 5]; secs = f[n - 3]
      } else if (engine == "peer" && n >= 5 && f[2] ~ /^[0-9]+$/ && f[1] !~ /\(/) {
        p = f[1]; ops = f[2]; secs = f[3]; cpu = f[4]
        if (p == "append") name = "exclusive append"  # it opens the table alone and locks nothing
        else if (p == "append.shared") name = "shared append, 5 tags"
        else if (p == "seek.exact") name = "exact seek KNDNR"
        else if (p == "seek.soft") name = "soft seek ZUNAME"
        else if (p == "rlock") name = "record lock/unlock"
        else if (p ~ /^index\./) name = "create tag " substr(p, 7)
        else if (p ~ /^walk\./) name = "walk tag " substr(p, 6)
      }
      if (name != "" && ops > 0) {
        if (secs < 0.001) secs = 0.001
        r = w = l = s = o = 0
        if (have && seen) {
          for (k in now) {
            d = now[k] - before[k]
            if (k == "read") r += d; else if (k == "write") w += d
            else if (k == "lock" || k == "flock") l += d; else if (k == "getattr") s += d; else o += d
          }
        }
        # CPU seconds: the other engine gives them to a hundredth, so a phase under 0.05 s of
        # CPU gives no figure (0) rather than one off by a fifth.
        printf "%s\t%.1f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.1f\n", name, ops / secs,
               (r + w + l + s + o) / ops, r / ops, w / ops, l / ops, s / ops, o / ops, (cpu >= 0.05 ? ops / cpu : 0)
      }
      if (have) { delete before; for (k in now) before[k] = now[k]; seen = 1 }
    }' "$2"
}

for ((round = 1; round <= runs; ++round)); do
  d=$(mktemp -d "$base/ours.XXXXXX")
  run_one "$out/ours.$round" "$bench" --records "$records" --dir "$d" --cpu || { echo "dbf_bench failed" >&2; exit 1; }
  rm -rf "$d"
  normalize ours "$out/ours.$round" >"$out/ours.$round.tsv"
  d=$(mktemp -d "$base/peer.XXXXXX")
  run_one "$out/peer.$round" "$peer_bench" "$d/" "$records" || { echo "peer-bench failed" >&2; exit 1; }
  rm -rf "$d"
  normalize peer "$out/peer.$round" >"$out/peer.$round.tsv"
done
echo "load after:  $(uptime)"

# Medians over the rounds: ops/s of each, the per-round ratio ours/peer, and the calls per op.
awk -F'\t' -v runs="$runs" -v share="$share" '
  function median(arr, m,   a, b, t, s) {
    for (a = 1; a <= m; ++a) s[a] = arr[a]
    for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
    return m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
  }
  FNR == 1 { split(FILENAME, parts, "/"); file = parts[length(parts)]; split(file, fr, "."); eng = fr[1]; rnd = fr[2] }
  {
    key = $1
    if (eng == "ours" && !(key in isOurs)) { isOurs[key] = 1; order[++k] = key }
    val[eng, key, rnd] = $2
    cpuv[eng, key, rnd] = $9
    for (c = 3; c <= 8; ++c) cl[eng, key, rnd, c] = $c
  }
  END {
    if (share) printf "%-24s %11s %11s %6s   %-30s %-30s\n", "operation", "ours ops/s", "peer ops/s", "ratio",
                      "ours calls/op (r w lock stat)", "peer calls/op (r w lock stat)"
    else printf "%-24s %11s %11s %6s  %9s\n", "operation", "ours ops/s", "peer ops/s", "ratio", "cpu ratio"
    for (j = 1; j <= k; ++j) {
      key = order[j]; ok = 1
      for (r = 1; r <= runs; ++r) if (!((("peer", key, r) in val))) ok = 0
      if (!ok) continue
      for (r = 1; r <= runs; ++r) { o[r] = val["ours", key, r]; p[r] = val["peer", key, r]; q[r] = p[r] > 0 ? o[r] / p[r] : 0 }
      line = sprintf("%-24s %11.0f %11.0f %6.2f", key, median(o, runs), median(p, runs), median(q, runs))
      # The same ratio in operations per CPU second, from the rounds where both engines give one.
      m2 = 0
      for (r = 1; r <= runs; ++r)
        if (cpuv["ours", key, r] > 0 && cpuv["peer", key, r] > 0) cq[++m2] = cpuv["ours", key, r] / cpuv["peer", key, r]
      if (!share) line = line (m2 > 0 ? sprintf("  %9.2f", median(cq, m2)) : sprintf("  %9s", "-"))
      if (share) {
        for (e = 1; e <= 2; ++e) {
          en = e == 1 ? "ours" : "peer"; txt = ""
          for (c = 3; c <= 7; ++c) { for (r = 1; r <= runs; ++r) x[r] = cl[en, key, r, c]; m[c] = median(x, runs) }
          for (r = 1; r <= runs; ++r) x[r] = cl[en, key, r, 8]
          extra = median(x, runs)
          txt = sprintf("%6.2f (%.2f %.2f %.2f %.2f%s)", m[3], m[4], m[5], m[6], m[7], extra > 0.005 ? sprintf(" +%.2f", extra) : "")
          line = line sprintf("   %-30s", txt)
        }
      }
      print line
    }
  }' "$out"/ours.*.tsv "$out"/peer.*.tsv
