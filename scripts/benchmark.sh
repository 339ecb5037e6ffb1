#!/usr/bin/env bash
# The processing benchmark: builds the x86_64 module and times every effect alone at mix 100,
# "Link" with all sixteen at 50 and the idle plug-in through our host library, beside a
# reference module, pinned to one core; then builds the AArch64 and ARM hard-float modules and
# counts their instructions per frame under qemu (scripts/count-instructions.sh). The LV2 side
# runs Kravlon's bundle through lilv (kravlon-lv2-benchmark); with --peers, beside Debian's
# distortion plug-ins (guitarix-lv2, calf-plugins, zam-plugins, mda-lv2: those installed) in
# the same run, and with counting also their AArch64 instructions per frame under qemu from
# the arm64 packages unpacked into --peer-root (dpkg-deb -x; see docs/performance.md).
# Usage: scripts/benchmark.sh [--cpu N] [--repeats R] [--seconds S] [--no-count] [--peers]
#                             [--peer-root DIR] [--quick]
#   --cpu N          the core to pin the timing to (default: the last one)
#   --no-count       timings only, no ARM builds and no instruction counts
#   --peers          the peer table through LV2 (a manual run, not part of CI)
#   --peer-root DIR  where the arm64 packages of the peers are unpacked, for their counts
#   --quick          a smoke run: few and short timings, Kravlon's LV2 bundle once, no counts
# Timings vary with the machine's other load: the tables give the minimum and the median of
# the runs. The reference is Debian's ZamTube (package zam-plugins) when it is installed.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

cpu=$(($(nproc) - 1))
repeats=11
seconds=1
count=1
peers=0
peer_root=
quick=0
while (($#)); do
    case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --no-count) count=0; shift ;;
    --peers) peers=1; shift ;;
    --peer-root) peer_root=$2; shift 2 ;;
    --quick) repeats=1 seconds=0.02 count=0 quick=1; shift ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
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

# The LV2 side. One case a line: label|URI|bundle|settings; Kravlon from its build folder, the
# peers from their bundles under /usr/lib/lv2 (or the unpacked arm64 ones), at their default
# settings.
lv2_targets=(kravlon_lv2_module kravlon_lv2_description kravlon-lv2-benchmark)
kravlon_uri=urn:morvantik:kravlon
link_settings="--set mode=1"
for k in $(seq 1 16); do link_settings+=" --set amt$k=50"; done
cases=(
    "Kravlon Soft Clip|$kravlon_uri||--set mix=100 --set effect=0"
    "Kravlon Demon Vox|$kravlon_uri||--set mix=100 --set effect=12"
    "Kravlon Link|$kravlon_uri||$link_settings"
    "Kravlon idle (mix 0)|$kravlon_uri||--set mix=0"
)
((quick)) && cases=("${cases[2]}")
if ((peers)); then
    cases+=(
        "zam ZamTube|urn:zamaudio:ZamTube|ZamTube.lv2|"
        "zam ZamAutoSat|urn:zamaudio:ZamAutoSat|ZamAutoSat.lv2|"
        "calf Saturator|http://calf.sourceforge.net/plugins/Saturator|calf.lv2|"
        "calf Crusher|http://calf.sourceforge.net/plugins/Crusher|calf.lv2|"
        "guitarix TS9|http://guitarix.sourceforge.net/plugins/gxts9#ts9sim|gxts9.lv2|"
        "guitarix DS1|http://guitarix.sourceforge.net/plugins/gx_bossds1_#_bossds1_|gx_bossds1.lv2|"
        "guitarix MXR Distortion+|http://guitarix.sourceforge.net/plugins/gx_mxrdist_#_mxrdist_|gx_mxrdist.lv2|"
        "guitarix Fuzz Face|http://guitarix.sourceforge.net/plugins/gx_fuzzface_#_fuzzface_|gx_fuzzface.lv2|"
        "guitarix Big Muff|http://guitarix.sourceforge.net/plugins/gx_muff_#_muff_|gx_muff.lv2|"
        "guitarix Screaming Bird|http://guitarix.sourceforge.net/plugins/gx_scream_#_scream_|gx_scream.lv2|"
        "mda Overdrive|http://drobilla.net/plugins/mda/Overdrive|mda.lv2|"
        "mda Degrade|http://drobilla.net/plugins/mda/Degrade|mda.lv2|"
        "mda Bandisto|http://drobilla.net/plugins/mda/Bandisto|mda.lv2|"
        "mda Combo|http://drobilla.net/plugins/mda/Combo|mda.lv2|"
    )
fi

# Runs the LV2 tool of one preset on one case: the name of the tool's command words, the folder
# of Kravlon's bundle, that of the peers' bundles, the case, then the tool's own options.
lv2_case() {
    local -n prefix=$1
    local kravlon_dir=$2 peer_dir=$3 entry=$4
    shift 4
    local label uri bundle settings
    IFS='|' read -r label uri bundle settings <<<"$entry"
    local dir=$peer_dir/$bundle
    [[ $uri == "$kravlon_uri" ]] && dir=$kravlon_dir/kravlon.lv2
    # shellcheck disable=SC2086 # the settings are words by design
    "${prefix[@]}" --bundle "$dir" $settings --label "$label" "$@" "$uri"
}

cmake --build --preset x86_64 --parallel 4 --target "${lv2_targets[@]}" >/dev/null
echo
echo "LV2 through lilv (x86_64, core $cpu): ns per frame, minimum and median of $repeats runs,"
echo "the peers at their default settings"
printf '%-40s | %-17s | %-17s | channels\n' case "block 64" "block 512"
x86_tool=(taskset -c "$cpu" build/x86_64/bench/kravlon-lv2-benchmark)
for entry in "${cases[@]}"; do
    lv2_case x86_tool build/x86_64/bundles /usr/lib/lv2 "$entry" --repeats "$repeats" \
        --seconds "$seconds" || echo "  (${entry%%|*}: not installed or not loadable)"
done

if ((count)); then
    cmake --build --preset aarch64 --parallel 4 --target "${lv2_targets[@]}" >/dev/null
    arm_tool=(qemu-aarch64 -L /usr/aarch64-linux-gnu
        -E "LD_LIBRARY_PATH=${peer_root:+$peer_root/usr/lib/aarch64-linux-gnu}"
        -singlestep -d nochain,exec -D /dev/fd/3 build/aarch64/bench/kravlon-lv2-benchmark)
    echo
    echo "AArch64 instructions per frame through LV2 under qemu, blocks of 512 (W + 4 minus W + 2"
    echo "blocks; the host's share, a few calls a block, is below 0.2 a frame and not subtracted)"
    # Two runs a case, four runs at a time; counts are exact, so the machine's load does not
    # matter.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    k=0
    for entry in "${cases[@]}"; do
        [[ $entry == *"|$kravlon_uri|"* || -n $peer_root ]] || continue
        for n in 2 4; do
            while (($(jobs -rp | wc -l) >= 4)); do wait -n || true; done
            lv2_case arm_tool build/aarch64/bundles "$peer_root/usr/lib/lv2" "$entry" --count \
                --block 512 --blocks "$n" --warmup 2 3>&1 >/dev/null 2>/dev/null |
                grep -c '^Trace' >"$work/$k.$n" &
        done
        k=$((k + 1))
    done
    wait || true
    k=0
    for entry in "${cases[@]}"; do
        [[ $entry == *"|$kravlon_uri|"* || -n $peer_root ]] || continue
        awk -v l="${entry%%|*}" -v a="$(cat "$work/$k.2")" -v b="$(cat "$work/$k.4")" 'BEGIN {
            if (b - a < 1024) printf "  %-40s  (did not run)\n", l
            else printf "  %-40s %8.1f\n", l, (b - a) / 1024 }'
        k=$((k + 1))
    done
fi
