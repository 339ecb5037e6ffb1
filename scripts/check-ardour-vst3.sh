#!/usr/bin/env bash
# Runs the built x86_64 VST 3 bundle in a real host, Ardour 7, through its headless Lua
# interpreter, as scripts/check-ardour.sh does for the VST 2 module, and compares what Ardour
# renders with kravlon-render (the VST 2 module), sample by sample: a factory program loaded
# through Ardour's preset interface (which must not hang, and after which Ardour's controls
# must show the program's values), an effect chosen from the middle of the list with Ardour's
# own control, a "Link" setting, the state of a saved and reopened session, and "Stutter Drive"
# at 32768 Hz. Ardour's VST 3 scanner indexes the bundle into a private cache; Ardour's
# configuration, cache and sessions live in a temporary folder.
# Usage: scripts/check-ardour-vst3.sh [build-dir]   (default: build/x86_64)
# KRAVLON_KEEP_WORK=1 keeps the temporary folder (session, renders, logs) for a look.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib/packages.sh"
source "$repo/scripts/lib/ardour_session.sh"
kravlon_ensure_packages ardour python3

build=$(cd "${1:-$repo/build/x86_64}" && pwd)
bundle_built=$build/bundles/kravlon.vst3
module=$build/product/kravlon.so
render_tool=$build/host/kravlon-render
[[ -f $build/kravlon-render.path ]] && render_tool=$(cat "$build/kravlon-render.path")
lua_script=$repo/tests/ardour/kravlon_vst3_session.lua
session_script=$repo/tests/ardour/kravlon_session.lua
check=check-ardour-vst3
wav_tool=$repo/tests/ardour/float_wav.py
chunk_tool=$repo/tests/ardour/chunk_values.py
for file in "$bundle_built/Contents/x86_64-linux/kravlon.so" "$module" "$render_tool"; do
    [[ -f $file ]] || { echo "check-ardour-vst3: FAIL: $file is missing: build the x86_64 preset first" >&2; exit 1; }
done
ardour_lua=$(command -v ardour7-lua) || { echo "check-ardour-vst3: FAIL: ardour7-lua not found" >&2; exit 1; }
ardour_lib=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$ardour_lua")
scanner=${ardour_lib:-/usr/lib/ardour7}/ardour-vst3-scanner
[[ -x $scanner ]] || { echo "check-ardour-vst3: FAIL: no Ardour VST 3 scanner at $scanner" >&2; exit 1; }

work=$(mktemp -d -t kravlon-ardour-vst3.XXXXXX)
if [[ -n ${KRAVLON_KEEP_WORK:-} ]]; then
    echo "check-ardour-vst3: keeping $work"
else
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/vst3" "$work/none" "$work/out"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# Only our bundle on the VST 3 path; no other plug-ins to index.
export VST3_PATH=$work/vst3 LXVST_PATH=$work/none VST_PATH=$work/none LV2_PATH=$work/none \
    LADSPA_PATH=$work/none
cp -r "$bundle_built" "$work/vst3/kravlon.vst3"
bundle=$work/vst3/kravlon.vst3

frames=12000 # a quarter of a second at 48 kHz
session=$work/session
stutter_session=$work/stutter
failures=0
summary=()

echo "check-ardour-vst3: $("$ardour_lua" --version 2>&1 | head -n 1)"
ardour_make_session "$session" 48000 "$frames" "$session_script"
ardour_make_session "$stutter_session" 32768 "$frames" "$session_script"
LD_LIBRARY_PATH=$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$scanner" -f "$bundle" \
    >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; echo "check-ardour-vst3: FAIL: scan" >&2; exit 1; }
grep -q "Found Plugin: Kravlon" "$work/scan.log" ||
    { cat "$work/scan.log"; echo "check-ardour-vst3: FAIL: the scan found no Kravlon" >&2; exit 1; }
echo "  scanned: $(grep -o 'Found Plugin: .*' "$work/scan.log")"

ardour_run "$lua_script" render "$session" "$frames" "$bundle" "$work/out"
ardour_run "$lua_script" reopen "$session" "$frames" "$bundle" "$work/out"
ardour_run "$lua_script" stutter "$stutter_session" "$frames" "$bundle" "$work/out"

reference() {
    local name=$1 rate=$2
    shift 2
    "$render_tool" --plugin "$module" "$@" "$work/signal-$rate.wav" "$work/$name.wav" >/dev/null ||
        { echo "check-ardour-vst3: FAIL: kravlon-render $*" >&2; exit 1; }
}
reference program 48000 --program "Hyperpop Vocal Fry"
reference effect 48000 --program Init --effect Bitcrush --mix 100
reference link 48000 --program Init --link "Tube=50,Fuzz=25,Blown Speaker=75"
reference reopened 48000 --program Init --link "Tube=50,Fuzz=25,Blown Speaker=75" --set Output=-6
reference stutter 32768 --program "Bar-End Stutter"

ardour_compare program 'factory program "Hyperpop Vocal Fry" loaded as an Ardour preset' "$frames"
ardour_compare effect '"Bitcrush" (entry 7 of 16) from Ardour'"'"'s control, mix 100 %' "$frames"
ardour_compare link '"Link": Tube 50, Fuzz 25, Blown Speaker 75' "$frames"
ardour_compare reopened 'the saved session reopened: the Link setting at -6 dB' "$frames"
ardour_compare stutter 'factory program "Bar-End Stutter" at 32768 Hz, transport stopped' "$frames"

# After each program load, Ardour's controls show the program's values: the plain values the
# VST 2 module holds for the same program.
for program in "Hyperpop Vocal Fry" Init "Bar-End Stutter"; do
    "$render_tool" --plugin "$module" --program "$program" --state-out "$work/program.state" \
        >/dev/null
    python3 "$chunk_tool" "$work/program.state" >"$work/expected.values"
    shown=$work/out/${program//[^[:alnum:]]/_}.shown
    if cmp -s "$work/expected.values" "$shown"; then
        summary+=("$(printf '  %-9s ok    %s' controls "Ardour's controls show \"$program\" after loading it")")
    else
        diff "$work/expected.values" "$shown" >&2 || true
        summary+=("$(printf '  %-9s FAIL  %s' controls "Ardour's controls do not show \"$program\" after loading it")")
        failures=1
    fi
done
if cmp -s "$work/out/saved.values" "$work/out/reopened.values"; then
    summary+=("  state     ok    the reopened plug-in reports the twenty values that were saved")
else
    summary+=("  state     FAIL  the reopened plug-in reports other values than were saved")
    failures=1
fi

echo
echo "check-ardour-vst3: $frames frames per render, Ardour's bounce against kravlon-render:"
printf '%s\n' "${summary[@]}"
if ((failures)); then
    echo "check-ardour-vst3: FAIL" >&2
    exit 1
fi
echo "check-ardour-vst3: OK"
