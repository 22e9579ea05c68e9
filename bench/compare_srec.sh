#!/usr/bin/env bash
# Compares our S-record reader with srec_cat on the same file: 3 MiB of random data written by
# srec_cat as S37 records. Like for like: each program runs as a whole process on that file
# (`bench_srec --once FILE` against `srec_cat FILE -o /dev/null -binary`), best of several runs
# each; the in-process parse speed of bench_srec is printed beside it.
#   bench/compare_srec.sh [BUILD_DIR]     (default: build; bench_srec must be built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/bench_srec"
runs=11
[ -x "$bench" ] || { echo "compare_srec: $bench not built" >&2; exit 1; }
command -v srec_cat >/dev/null || { echo "compare_srec: srec_cat not found (package srecord)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 3145728 /dev/urandom >"$work/data.bin"
srec_cat "$work/data.bin" -binary -offset 0x00800000 -o "$work/data.s37" -motorola \
    -address-length=4 -execution-start-address=0x00800000
bytes="$(stat -c %s "$work/data.s37")"

# Best wall time and best processor time (user + system) in seconds of `runs` runs of the
# command given, as "WALL CPU". Processor time is the steadier figure on a busy machine.
best_of() {
    local wall="" cpu="" t
    for _ in $(seq "$runs"); do
        t="$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1)"
        read -r r u s <<<"$t"
        wall="$(awk -v a="$r" -v b="$wall" 'BEGIN { print (b == "" || a < b) ? a : b }')"
        cpu="$(awk -v a="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" -v b="$cpu" \
            'BEGIN { print (b == "" || a < b) ? a : b }')"
    done
    echo "$wall $cpu"
}

ours_in_process="$("$bench" "$work/data.s37" | awk '/^parse_mib_per_s/ { print $2 }')"
read -r ours ours_cpu <<<"$(best_of "$bench" --once "$work/data.s37")"
read -r theirs theirs_cpu <<<"$(best_of srec_cat "$work/data.s37" -o /dev/null -binary)"

awk -v b="$bytes" -v ours="$ours" -v theirs="$theirs" -v oc="$ours_cpu" -v tc="$theirs_cpu" \
    -v inproc="$ours_in_process" -v runs="$runs" 'BEGIN {
    mib = b / 1048576
    if (ours <= 0) ours = 0.001
    if (oc <= 0) oc = 0.001
    printf "file: %.3f MiB of S37 text (3 MiB of data)\n", mib
    printf "in process:    bench_srec parse_mib_per_s %.1f (best of 7 parses)\n", inproc
    printf "whole process, best of %d runs each (wall / user+system):\n", runs
    printf "  bench_srec --once  %.3f s / %.3f s (%.1f MiB/s wall)\n", ours, oc, mib / ours
    printf "  srec_cat -binary   %.3f s / %.3f s (%.1f MiB/s wall)\n", theirs, tc, mib / theirs
    printf "whole_process_ratio %.1f (srec_cat wall time / bench_srec wall time; %.1f by processor time)\n",
           theirs / ours, tc / oc
}'
