#!/usr/bin/env bash
# Compares our S-record reader with srec_cat on the same file: 3 MiB of random data written by
# srec_cat as S37 records, read by bench_srec and by `srec_cat FILE -o /dev/null -binary`.
#   bench/compare_srec.sh [BUILD_DIR]     (default: build; bench_srec must be built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/bench_srec"
[ -x "$bench" ] || { echo "compare_srec: $bench not built" >&2; exit 1; }
command -v srec_cat >/dev/null || { echo "compare_srec: srec_cat not found (package srecord)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 3145728 /dev/urandom >"$work/data.bin"
srec_cat "$work/data.bin" -binary -offset 0x00800000 -o "$work/data.s37" -motorola \
    -address-length=4 -execution-start-address=0x00800000
mib="$(awk -v b="$(stat -c %s "$work/data.s37")" 'BEGIN { printf "%.3f", b / 1048576 }')"

ours="$("$bench" "$work/data.s37" | awk '/^parse_mib_per_s/ { print $2 }')"

# srec_cat: best of five runs, in the same unit.
best=""
for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    srec_cat "$work/data.s37" -o /dev/null -binary
    end=$(date +%s.%N)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
done
theirs="$(awk -v m="$mib" -v t="$best" 'BEGIN { printf "%.1f", m / t }')"

echo "file: ${mib} MiB of S37 text (3 MiB of data)"
echo "bench_srec parse_mib_per_s ${ours}"
echo "srec_cat   parse_mib_per_s ${theirs}"
