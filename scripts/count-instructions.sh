#!/usr/bin/env bash
# Instructions per stereo frame of kravlon.so on the ARM builds, counted under qemu-user: with
# one instruction per translation block, no block chaining and the "exec" log, qemu writes one
# line per guest instruction executed. For every case of kravlon-benchmark and every variant
# (blocks of 512 or 64 frames, amounts constant or automated before every block) it counts the
# lines of W and of W + N blocks, so loading, start-up and the warm-up cancel out, subtracts the
# same difference for bench/copy-only.so driven alike (the host loop, its copies and, for the
# automated variants, its parameter calls), and divides by N times the block length. The counts
# do not depend on the machine's load.
# Usage: scripts/count-instructions.sh [--build-root DIR] [--cases "A,B"] [--variants "V,..."]
#                                      [--same-audio] [preset...]
#   variants: 512 (constant, blocks of 512), 512a (automated), 64, 64a; default all four, and
#   the table then gives the automated/constant ratios and constant 64 against 512.
#   --same-audio: smaller blocks count the same stretch of audio as blocks of 512 (at 64, 128
#   blocks after 32), so that their figures differ by the cost per block alone, not by the
#   input (the limiter's bend, for one, depends on it).
#   Default presets: aarch64 armhf; the builds must exist: cmake --build --preset P.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

build_root=build
cases=
variants=512,512a,64,64a
same_audio=0
presets=()
while (($#)); do
    case $1 in
    --build-root) build_root=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --variants) variants=$2; shift 2 ;;
    --same-audio) same_audio=1; shift ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    *) presets+=("$1"); shift ;;
    esac
done
((${#presets[@]} > 0)) || presets=(aarch64 armhf)
IFS=, read -r -a variant_list <<<"$variants"
for v in "${variant_list[@]}"; do
    [[ $v =~ ^[0-9]+a?$ ]] || { echo "count-instructions: bad variant $v" >&2; exit 2; }
done

warmup=4
blocks=16
jobs=${KRAVLON_COUNT_JOBS:-4}

# Lines of the exec log for one run: emulator, sysroot, build folder, module, case, variant,
# blocks after the warm-up (0 or N).
count_run() {
    local emulator=$1 sysroot=$2 dir=$3 module=$4 name=$5 variant=$6 n=$7
    local block=${variant%a} auto=() w=$warmup
    [[ $variant == *a ]] && auto=(--auto)
    if ((same_audio)) && ((block < 512)); then
        w=$((warmup * 512 / block)) n=$((n * 512 / block))
    fi
    "$emulator" -L "$sysroot" -singlestep -d nochain,exec -D /dev/fd/3 \
        "$dir/bench/kravlon-benchmark" --plugin "$module" --count "$name" "${auto[@]}" \
        --block "$block" --blocks "$n" --warmup "$w" 3>&1 >/dev/null 2>/dev/null |
        grep -c '^Trace'
}
export -f count_run
export warmup same_audio

# The copy-only run that matches a case: its automated variants make as many parameter calls a
# block as the case does (one, sixteen for "Link", none for "Idle").
host_case() {
    local name=$1 variant=$2
    if [[ $variant != *a || $name == Idle ]]; then
        echo Idle
    elif [[ $name == Link ]]; then
        echo Link
    else
        echo Single
    fi
}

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
        for variant in "${variant_list[@]}"; do
            for n in 0 "$blocks"; do
                for hostCase in Idle Single Link; do
                    if [[ $variant == *a || $hostCase == Idle ]]; then
                        echo "host-$hostCase|$dir/bench/copy-only.so|$hostCase|$variant|$n"
                    fi
                done
                for name in "${names[@]}"; do
                    echo "$name|$dir/product/kravlon.so|$name|$variant|$n"
                done
            done
        done
    } | tr '\n' '\0' | xargs -0 -P "$jobs" -I{} bash -c '
        IFS="|" read -r label module name variant n <<<"$1"
        count_run "$2" "$3" "$4" "$module" "$name" "$variant" "$n" >"$5/$label.$variant.$n"' _ {} \
        "$emulator" "$sysroot" "$dir" "$work"
    # Frames of the counted blocks of one variant.
    counted_frames() {
        local block=${1%a}
        if ((same_audio)) && ((block < 512)); then
            echo $((blocks * 512))
        else
            echo $((blocks * block))
        fi
    }
    # Instructions per frame of one case and variant, the matching host run subtracted.
    per_frame() {
        local name=$1 variant=$2 host
        host=host-$(host_case "$name" "$variant")
        awk -v t0="$(cat "$work/$name.$variant.0")" -v t1="$(cat "$work/$name.$variant.$blocks")" \
            -v h0="$(cat "$work/$host.$variant.0")" -v h1="$(cat "$work/$host.$variant.$blocks")" \
            -v f="$(counted_frames "$variant")" 'BEGIN { printf "%.1f", ((t1 - t0) - (h1 - h0)) / f }'
    }
    audio="$blocks blocks after $warmup of warm-up"
    ((same_audio)) && audio="$audio (smaller blocks: the same audio)"
    echo "$preset: instructions per stereo frame, $audio, the copy-only host subtracted"
    for variant in "${variant_list[@]}"; do
        host=$(awk -v t0="$(cat "$work/host-Idle.$variant.0")" \
            -v t1="$(cat "$work/host-Idle.$variant.$blocks")" -v f="$(counted_frames "$variant")" \
            'BEGIN { printf "%.1f", (t1 - t0) / f }')
        echo "  (host, variant $variant: $host per frame)"
    done
    printf '  %-24s' case
    for variant in "${variant_list[@]}"; do printf ' %9s' "$variant"; done
    all=0
    [[ $variants == 512,512a,64,64a ]] && all=1
    ((all)) && printf ' %9s %9s %9s' auto/512 auto/64 64/512
    printf '\n'
    for name in "${names[@]}"; do
        printf '  %-24s' "$name"
        values=()
        for variant in "${variant_list[@]}"; do
            values+=("$(per_frame "$name" "$variant")")
            printf ' %9s' "${values[-1]}"
        done
        if ((all)); then
            awk -v c="${values[0]}" -v a="${values[1]}" -v c64="${values[2]}" -v a64="${values[3]}" \
                'BEGIN { printf " %9.2f %9.2f %9.2f", a / c, a64 / c64, c64 / c }'
        fi
        printf '\n'
    done
    rm -rf "$work"
done
