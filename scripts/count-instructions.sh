#!/usr/bin/env bash
# Instructions per stereo frame of kravlon.so on the ARM builds, counted under qemu-user: with
# one instruction per translation block, no block chaining and the "exec" log, qemu writes one
# line per guest instruction executed. For every case of kravlon-benchmark it counts the lines
# of W + N and of W + 2N blocks of 512 frames, so loading and start-up cancel out, subtracts
# the same difference for bench/copy-only.so (the host loop and its copies), and divides by
# N * 512. The counts do not depend on the machine's load.
# Usage: scripts/count-instructions.sh [--build-root DIR] [--cases "A,B"] [preset...]
#        (default presets: aarch64 armhf; the builds must exist: cmake --build --preset P)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

build_root=build
cases=
presets=()
while (($#)); do
    case $1 in
    --build-root) build_root=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    -h | --help) sed -n '2,9p' "$0"; exit 0 ;;
    *) presets+=("$1"); shift ;;
    esac
done
((${#presets[@]} > 0)) || presets=(aarch64 armhf)

block=512
warmup=2
blocks=2
jobs=${KRAVLON_COUNT_JOBS:-4}

# Lines of the exec log for one run: emulator, sysroot, build folder, module, case, blocks.
count_run() {
    local emulator=$1 sysroot=$2 dir=$3 module=$4 name=$5 n=$6
    "$emulator" -L "$sysroot" -singlestep -d nochain,exec -D /dev/fd/3 \
        "$dir/bench/kravlon-benchmark" --plugin "$module" --count "$name" \
        --block "$block" --blocks "$n" --warmup "$warmup" 3>&1 >/dev/null 2>/dev/null |
        grep -c '^Trace'
}
export -f count_run
export block warmup

for preset in "${presets[@]}"; do
    case $preset in
    aarch64) emulator=qemu-aarch64 sysroot=/usr/aarch64-linux-gnu ;;
    armhf) emulator=qemu-arm sysroot=/usr/arm-linux-gnueabihf ;;
    *) echo "count-instructions: no emulator for preset $preset" >&2; exit 2 ;;
    esac
    dir=$build_root/$preset
    for file in "$dir/bench/kravlon-benchmark" "$dir/bench/copy-only.so" "$dir/product/kravlon.so"; do
        [[ -f $file ]] || { echo "count-instructions: missing $file (build $preset first)" >&2; exit 1; }
    done
    if [[ -n $cases ]]; then
        IFS=, read -r -a names <<<"$cases"
    else
        mapfile -t names < <("$emulator" -L "$sysroot" "$dir/bench/kravlon-benchmark" \
            --plugin "$dir/product/kravlon.so" --list)
    fi
    work=$(mktemp -d)
    {
        for n in "$blocks" $((2 * blocks)); do
            echo "copy-only|$dir/bench/copy-only.so|Idle|$n"
            for name in "${names[@]}"; do
                echo "$name|$dir/product/kravlon.so|$name|$n"
            done
        done
    } | tr '\n' '\0' | xargs -0 -P "$jobs" -I{} bash -c '
        IFS="|" read -r label module name n <<<"$1"
        count_run "$2" "$3" "$4" "$module" "$name" "$n" >"$5/$label.$n"' _ {} \
        "$emulator" "$sysroot" "$dir" "$work"
    frames=$((blocks * block))
    host=$(($(cat "$work/copy-only.$((2 * blocks))") - $(cat "$work/copy-only.$blocks")))
    echo "$preset: instructions per stereo frame, blocks of $block (host loop and copies, $((host / frames)) per frame, subtracted)"
    for name in "${names[@]}"; do
        total=$(($(cat "$work/$name.$((2 * blocks))") - $(cat "$work/$name.$blocks")))
        awk -v name="$name" -v t="$total" -v h="$host" -v f="$frames" \
            'BEGIN { printf "  %-24s %8.1f\n", name, (t - h) / f }'
    done
    rm -rf "$work"
done
