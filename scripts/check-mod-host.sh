#!/usr/bin/env bash
# Runs the x86_64 LV2 bundle in mod-host, the LV2 host of the MOD pedal boards, built from
# ../shared/hosts/ (once per machine, see scripts/lib/hosts.sh), on JACK's dummy back end under
# a private server name, and checks it against lv2apply and the VST 2 module
# (tests/hosts/mod_host_check.py): add, param_set and param_get of every control port, each
# effect, every preset, the board's bypass, state_save and state_load, "Stutter Drive" at two
# tempos of the board's transport, and fifty instances. mod-host listens on the loopback
# address only.
# Usage: scripts/check-mod-host.sh [build-dir]   (default: build/x86_64)
# KRAVLON_KEEP_WORK=1 keeps the temporary folder (recordings, logs) for a look.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib/packages.sh"
source "$repo/scripts/lib/hosts.sh"

build=$(cd "${1:-$repo/build/x86_64}" && pwd)
# The tools this check runs, in one place.
render_tool=$build/host/kravlon-render
bundle=$build/bundles/kravlon.lv2
for file in "$render_tool" "$bundle/kravlon.so" "$bundle/presets.ttl"; do
    [[ -f $file ]] || { echo "check-mod-host: FAIL: $file is missing: build the x86_64 preset first" >&2; exit 1; }
done
kravlon_ensure_packages python3 jackd2 lilv-utils libsndfile1-dev || exit 1
mod_host=$(kravlon_mod_host)/mod-host

work=$(mktemp -d -t kravlon-mod-host.XXXXXX)
cleanup() {
    kravlon_stop_jack
    [[ -n ${KRAVLON_KEEP_WORK:-} ]] && echo "check-mod-host: keeping $work" || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/"
take_tool=$(kravlon_build_jack_take "$work")

# At 32768 Hz the beat positions of "Stutter Drive" are exact binary fractions, so that
# mod-host's 512-frame cycles and lv2apply's one-frame runs place its gate edges on the same
# samples (at 48 kHz they may fall a sample apart).
rate=32768 period=512
kravlon_start_jack "kravlon-mod-host-$$" "$rate" "$period" "$work/jackd.log"
echo "check-mod-host: $(basename "$(dirname "$(dirname "$mod_host")")"), JACK dummy back end at $rate Hz, $period frames"
if timeout 900 python3 "$repo/tests/hosts/mod_host_check.py" --mod-host "$mod_host" --lv2-path "$work/lv2" \
    --take "$take_tool" --render "$render_tool" --work "$work" --rate "$rate" --period "$period"; then
    echo "check-mod-host: OK"
else
    tail -n 20 "$work/mod-host.log" >&2 || true
    echo "check-mod-host: FAIL" >&2
    exit 1
fi
