#!/usr/bin/env bash
# Runs the built x86_64 kravlon.so in a real host, Ardour 7, through its headless Lua
# interpreter, and compares what Ardour renders with kravlon-render, sample by sample: a
# factory program loaded through Ardour's preset interface, an effect chosen from the middle of
# the list with Ardour's own control, a "Link" setting, the state of a saved and reopened
# session, and "Stutter Drive" in a second session at 32768 Hz; a session export is compared
# with kravlon-render after a second of silence (Ardour's export pre-roll, see README). Ardour's configuration, plug-in
# cache and sessions live in a temporary folder; the machine's own configuration is never read
# or written. The details that make the renders comparable are in tests/ardour/.
# Usage: scripts/check-ardour.sh [build-dir]   (default: build/x86_64)
# KRAVLON_KEEP_WORK=1 keeps the temporary folder (session, renders, logs) for a look.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib/packages.sh"
kravlon_ensure_packages ardour python3

build=$(cd "${1:-$repo/build/x86_64}" && pwd)
module=$build/product/kravlon.so
render_tool=$build/host/kravlon-render
[[ -f $build/kravlon-render.path ]] && render_tool=$(cat "$build/kravlon-render.path")
lua_script=$repo/tests/ardour/kravlon_session.lua
wav_tool=$repo/tests/ardour/float_wav.py
for file in "$module" "$render_tool"; do
    [[ -f $file ]] || { echo "check-ardour: FAIL: $file is missing: build the x86_64 preset first" >&2; exit 1; }
done
ardour_lua=$(command -v ardour7-lua) || { echo "check-ardour: FAIL: ardour7-lua not found" >&2; exit 1; }
# The wrapper names the folder that holds Ardour's libraries and its VST 2 scanner.
ardour_lib=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$ardour_lua")
scanner=${ardour_lib:-/usr/lib/ardour7}/ardour-vst-scanner
[[ -x $scanner ]] || { echo "check-ardour: FAIL: no Ardour VST 2 scanner at $scanner" >&2; exit 1; }

work=$(mktemp -d -t kravlon-ardour.XXXXXX)
if [[ -n ${KRAVLON_KEEP_WORK:-} ]]; then
    echo "check-ardour: keeping $work"
else
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/vst" "$work/none" "$work/out"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# Only our module on the VST 2 paths; no other plug-ins to index.
export LXVST_PATH=$work/vst VST_PATH=$work/vst VST3_PATH=$work/none LV2_PATH=$work/none \
    LADSPA_PATH=$work/none
cp "$module" "$work/vst/kravlon.so"
# Ardour reads export formats and presets from its configuration folder.
mkdir -p "$work/config/ardour7/export"
cp "$repo"/tests/ardour/export/* "$work/config/ardour7/export/"
export_preset=$(sed -n 's/.*<ExportPreset id="\([^"]*\)".*/\1/p' "$repo/tests/ardour/export/kravlon-float.preset")
plugin=$work/vst/kravlon.so

frames=12000 # a quarter of a second at 48 kHz
session=$work/session
stutter_session=$work/stutter
failures=0
summary=()

ardour() {
    timeout 120 "$ardour_lua" "$lua_script" "$@" </dev/null >"$work/ardour.log" 2>&1 || {
        cat "$work/ardour.log" >&2
        echo "check-ardour: FAIL: ardour7-lua $1" >&2
        exit 1
    }
    grep -E '^(  |source |FAIL)' "$work/ardour.log" || true
}

echo "check-ardour: $("$ardour_lua" --version 2>&1 | head -n 1)"
# A session at `rate` whose region plays the test signal, written as signal-<rate>.wav too.
make_session() {
    local dir=$1 rate=$2
    python3 "$wav_tool" signal "$frames" "$rate" "$work/signal-$rate.wav" "$work/left.wav" \
        "$work/right.wav"
    ardour create "$dir" "$frames" "$rate" >"$work/sources.txt"
    mapfile -t sources < <(sed -n 's/^source //p' "$work/sources.txt")
    ((${#sources[@]} == 2)) ||
        { cat "$work/sources.txt"; echo "check-ardour: FAIL: no region sources" >&2; exit 1; }
    cp "$work/left.wav" "${sources[0]}"
    cp "$work/right.wav" "${sources[1]}"
    rm -rf "$dir/peaks"
}

make_session "$session" 48000
make_session "$stutter_session" 32768
# Ardour's own scanner indexes the module into the private cache, as "Scan for Plugins" does.
LD_LIBRARY_PATH=$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$scanner" -f "$plugin" \
    >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; echo "check-ardour: FAIL: scan" >&2; exit 1; }
grep -q "Found Plugin: .* Kravlon" "$work/scan.log" ||
    { cat "$work/scan.log"; echo "check-ardour: FAIL: the scan found no Kravlon" >&2; exit 1; }
echo "  scanned: $(grep -o "Found Plugin: .*" "$work/scan.log")"

ardour render "$session" "$frames" "$plugin" "$work/out" "$export_preset"
ardour reopen "$session" "$frames" "$plugin" "$work/out"
ardour stutter "$stutter_session" "$frames" "$plugin" "$work/out"

reference() {
    local name=$1 rate=$2
    shift 2
    "$render_tool" --plugin "$plugin" "$@" "$work/signal-$rate.wav" "$work/$name.wav" >/dev/null ||
        { echo "check-ardour: FAIL: kravlon-render $*" >&2; exit 1; }
}
reference program 48000 --program "Hyperpop Vocal Fry"
python3 "$wav_tool" pad 1 "$work/signal-48000.wav" "$work/signal-after-silence.wav"
"$render_tool" --plugin "$plugin" --program "Hyperpop Vocal Fry" \
    "$work/signal-after-silence.wav" "$work/program-after-silence.wav" >/dev/null ||
    { echo "check-ardour: FAIL: kravlon-render after silence" >&2; exit 1; }
reference effect 48000 --program Init --effect Bitcrush --mix 100
reference link 48000 --program Init --link "Tube=50,Fuzz=25,Blown Speaker=75"
reference reopened 48000 --program Init --link "Tube=50,Fuzz=25,Blown Speaker=75" --set Output=-6
reference stutter 32768 --program "Bar-End Stutter"

compare() {
    local name=$1 label=$2
    mapfile -t bounced <"$work/out/$name.paths"
    if python3 "$wav_tool" compare "$name" "$work/$name.wav" "${bounced[0]}" "${bounced[1]}" \
        "$frames" >"$work/compare.txt"; then
        summary+=("$(printf '  %-9s ok    %s' "$name" "$label")")
    else
        summary+=("$(printf '  %-9s FAIL  %s' "$name" "$label")")
        failures=1
    fi
    cat "$work/compare.txt"
}
compare program 'factory program "Hyperpop Vocal Fry" loaded as an Ardour preset'
compare effect '"Bitcrush" (entry 7 of 16) from Ardour'"'"'s control, mix 100 %'
compare link '"Link": Tube 50, Fuzz 25, Blown Speaker 75'
compare reopened 'the saved session reopened: the Link setting at -6 dB'
compare stutter 'factory program "Bar-End Stutter" at 32768 Hz, transport stopped'
mapfile -t bounced <"$work/out/program.paths"
if python3 "$wav_tool" compare-export "$work/program-after-silence.wav" 48000 \
    "$work/out/program-export.wav" "${bounced[0]}" "${bounced[1]}" "$frames" >"$work/compare.txt"; then
    summary+=("  export    ok    the session export of \"Hyperpop Vocal Fry\" is kravlon-render after 1 s of silence")
else
    summary+=("  export    FAIL  the session export is not kravlon-render after 1 s of silence")
    failures=1
fi
cat "$work/compare.txt"
if cmp -s "$work/out/saved.values" "$work/out/reopened.values"; then
    summary+=("  state     ok    the reopened plug-in reports the twenty values that were saved")
else
    summary+=("  state     FAIL  the reopened plug-in reports other values than were saved")
    failures=1
fi

echo
echo "check-ardour: $frames frames per render, Ardour's bounce against kravlon-render:"
printf '%s\n' "${summary[@]}"
if ((failures)); then
    echo "check-ardour: FAIL" >&2
    exit 1
fi
echo "check-ardour: OK"
