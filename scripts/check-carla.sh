#!/usr/bin/env bash
# Runs the plug-in in Carla, built from ../shared/hosts/ (once per machine, see
# scripts/lib/hosts.sh):
# - Carla's scanner, carla-discovery-native, built for the preset's target (run under qemu for
#   the ARM presets), on kravlon.so, kravlon.vst3, kravlon.lv2 and kravlon.clap: each must show
#   one plug-in, Kravlon by MORVANTIK, with 2 audio inputs and 2 outputs and its parameter count
#   (VST 2, VST 3 and CLAP 20, LV2 21: the twenty and "Enabled"; Carla's VST 3 scanner leaves
#   the program-change and bypass parameters out, its CLAP scanner the bypass), and its output
#   parameters (the two levels of the VST 3 and LV2 modules).
# - For x86_64, unless --scan-only, Carla's backend on JACK's dummy back end under a private
#   server name with each format (tests/hosts/carla_check.py).
# Usage: scripts/check-carla.sh [--scan-only] [preset]   (default: x86_64)
# KRAVLON_KEEP_WORK=1 keeps the temporary folders (recordings, logs) for a look.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib/packages.sh"
source "$repo/scripts/lib/hosts.sh"

scan_only=0
if [[ ${1:-} == --scan-only ]]; then
    scan_only=1
    shift
fi
preset=${1:-x86_64}
build=$repo/build/$preset
# The tools and modules this check runs, in one place.
render_tool=$repo/build/x86_64/host/kravlon-render
vst2_module=$build/product/kravlon.so
vst3_bundle=$build/bundles/kravlon.vst3
lv2_bundle=$build/bundles/kravlon.lv2
clap_module=$build/bundles/kravlon.clap
for file in "$vst2_module" "$lv2_bundle/kravlon.so" "$vst3_bundle/Contents/Resources/moduleinfo.json" \
    "$clap_module"; do
    [[ -f $file ]] || { echo "check-carla: FAIL: $file is missing: build the $preset preset first" >&2; exit 1; }
done
case $preset in
    x86_64) runner=() ;;
    aarch64) runner=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib) ;;
    armhf) runner=(qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib) ;;
    *) echo "check-carla: FAIL: unknown preset $preset" >&2; exit 2 ;;
esac
((${#runner[@]} == 0)) || kravlon_ensure_packages qemu-user || exit 1
carla=$(kravlon_carla "$preset")

# 32-bit readdir under qemu-arm fails on file systems with large inode numbers: the modules
# are scanned from a tmpfs folder.
scratch_root=/dev/shm
[[ -d $scratch_root && -w $scratch_root ]] || scratch_root=${TMPDIR:-/tmp}
scan=$(mktemp -d "$scratch_root/kravlon-carla-scan.XXXXXX")
work=
cleanup() {
    rm -rf "$scan"
    kravlon_stop_jack
    if [[ -n $work ]]; then
        [[ -n ${KRAVLON_KEEP_WORK:-} ]] && echo "check-carla: keeping $work" || rm -rf "$work"
    fi
}
trap cleanup EXIT
cp "$vst2_module" "$scan/kravlon.so"
cp -r "$vst3_bundle" "$lv2_bundle" "$clap_module" "$scan/"

failures=0
echo "check-carla: $preset: Carla's scanner $(basename "$(dirname "$carla")")${runner:+ under ${runner[0]}}"
declare -A parameters=([vst2]=20 [vst3]=20 [lv2]=21 [clap]=20)
# The levels the VST 3 and LV2 modules publish for their editors count as output parameters.
declare -A outputs=([vst2]=0 [vst3]=2 [lv2]=2 [clap]=0)
for format in vst2 vst3 lv2 clap; do
    case $format in
        vst2) target=$scan/kravlon.so ;;
        vst3) target=$scan/kravlon.vst3 ;;
        lv2) target=$scan/kravlon.lv2 ;;
        clap) target=$scan/kravlon.clap ;;
    esac
    output=$(timeout 300 "${runner[@]}" "$carla/carla-discovery-native" "$format" "$target" 2>&1 || true)
    field() { sed -n "s/^carla-discovery::$1::\(.*\)$/\1/p" <<<"$output" | tr '\n' ' ' | sed 's/ $//'; }
    found=$(grep -c '^carla-discovery::init::' <<<"$output" || true)
    outs=$(field parameters.outs)
    outs=${outs:-0}
    summary="$found plug-in(s): $(field name) by $(field maker), $(field audio.ins) in, $(field audio.outs) out, $(field parameters.ins) parameters, $outs outputs"
    if [[ $found == 1 && $(field name) == Kravlon && $(field maker) == MORVANTIK &&
        $(field audio.ins) == 2 && $(field audio.outs) == 2 &&
        $(field parameters.ins) == "${parameters[$format]}" &&
        $outs == "${outputs[$format]}" ]]; then
        printf '  scan       ok    %-5s %s\n' "$format" "$summary"
    else
        grep -v '^$' <<<"$output" | tail -n 5 | sed 's/^/    /' >&2
        printf '  scan       FAIL  %-5s %s, expected 1: Kravlon by MORVANTIK, 2 in, 2 out, %s parameters, %s outputs\n' \
            "$format" "$summary" "${parameters[$format]}" "${outputs[$format]}"
        failures=$((failures + 1))
    fi
done

if [[ $preset == x86_64 && $scan_only == 0 ]]; then
    [[ -x $render_tool ]] || { echo "check-carla: FAIL: $render_tool is missing" >&2; exit 1; }
    kravlon_ensure_packages python3 jackd2 libsndfile1-dev || exit 1
    work=$(mktemp -d -t kravlon-carla.XXXXXX)
    mkdir -p "$work/lv2" "$work/none"
    cp -r "$lv2_bundle" "$work/lv2/"
    take_tool=$(kravlon_build_jack_take "$work")
    rate=48000 period=512
    kravlon_start_jack "kravlon-carla-$$" "$rate" "$period" "$work/jackd.log"
    echo "check-carla: Carla's backend on JACK's dummy back end at $rate Hz, $period frames"
    # Only our bundles on Carla's paths.
    if ! LV2_PATH=$work/lv2 VST3_PATH=$work/none VST_PATH=$work/none LADSPA_PATH=$work/none \
        CLAP_PATH=$work/none \
        timeout 900 python3 "$repo/tests/hosts/carla_check.py" --carla "$carla" --vst2 "$vst2_module" \
        --vst3 "$vst3_bundle" --lv2-path "$work/lv2" --clap "$clap_module" --take "$take_tool" \
        --render "$render_tool" --work "$work" --rate "$rate" --period "$period" \
        2> >(grep -v 'loaded successfully' >"$work/carla.log"); then
        tail -n 20 "$work/carla.log" >&2 || true
        failures=$((failures + 1))
    fi
fi

if ((failures)); then
    echo "check-carla: FAIL" >&2
    exit 1
fi
echo "check-carla: OK"
