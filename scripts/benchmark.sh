#!/usr/bin/env bash
# The processing benchmark: builds the x86_64 module and times every effect alone at mix 100,
# "Link" with all sixteen at 50 and the idle plug-in through our host library, beside a
# reference module, pinned to one core; then builds the AArch64 and ARM hard-float modules and
# counts their instructions per frame under qemu (scripts/count-instructions.sh).
# Usage: scripts/benchmark.sh [--cpu N] [--repeats R] [--seconds S] [--no-count] [--quick]
#   --cpu N      the core to pin the timing to (default: the last one)
#   --no-count   timings only, no ARM builds and no instruction counts
#   --quick      a smoke run: few and short timings, no counts
# Timings vary with the machine's other load: the table gives the minimum and the median of
# the runs. The reference is Debian's ZamTube (package zam-plugins) when it is installed.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

cpu=$(($(nproc) - 1))
repeats=11
seconds=1
count=1
while (($#)); do
    case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --no-count) count=0; shift ;;
    --quick) repeats=1 seconds=0.02 count=0; shift ;;
    -h | --help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "benchmark: unknown option $1" >&2; exit 2 ;;
    esac
done

targets=(kravlon kravlon-benchmark copy-only)
reference=/usr/lib/vst/ZamTube-vst.so
reference_args=()
[[ -f $reference ]] && reference_args=(--reference "$reference")

cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --parallel 4 --target "${targets[@]}" >/dev/null
echo "x86_64 ($(lscpu | sed -n 's/^Model name: *//p'), core $cpu):"
taskset -c "$cpu" build/x86_64/bench/kravlon-benchmark --plugin build/x86_64/product/kravlon.so \
    --repeats "$repeats" --seconds "$seconds" "${reference_args[@]}"

if ((count)); then
    for preset in aarch64 armhf; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" --parallel 4 --target "${targets[@]}" >/dev/null
    done
    echo
    bash scripts/count-instructions.sh aarch64 armhf
fi
