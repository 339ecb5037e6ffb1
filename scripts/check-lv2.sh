#!/usr/bin/env bash
# Checks the built LV2 bundle as LV2 hosts see it:
#   1. the generated manifest.ttl, kravlon.ttl and presets.ttl validate against the LV2
#      schemas Debian ships (lv2_validate, that is sord_validate with them; its exit status
#      ignores errors, so its report is read);
#   2. every other target's bundle already built beside this one carries the same text;
#   3. a real host's render, lv2apply's (one-frame blocks, no transport), has exactly the
#      samples of kravlon-render's through the bundle (our lilv host) and through the VST 2
#      module;
#   4. cmake --install of the "plugin" component puts the bundle in <prefix>/lib/lv2/;
#   5. the LV2 tests load the bundle under valgrind without a memory error or a leak.
# Usage: scripts/check-lv2.sh [build-dir]   (default build/x86_64, built for this machine)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
# lv2-dev may be installed for several architectures; ask for this machine's.
kravlon_ensure_packages "lv2-dev:$(dpkg --print-architecture)" sordi lilv-utils valgrind || exit 1

build=${1:-build/x86_64}
bundle=$build/bundles/kravlon.lv2
uri=urn:morvantik:kravlon
render=$build/host/kravlon-render
samples=$build/host/kravlon-samples
lv2tests=$build/tests/lv2_tests
for needed in "$bundle/kravlon.so" "$bundle/manifest.ttl" "$render" "$samples" "$lv2tests"; do
    [[ -e $needed ]] || { echo "check-lv2: FAIL: $needed is not built" >&2; exit 1; }
done

failures=0
fail() {
    echo "check-lv2: FAIL: $*" >&2
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

texts=(manifest.ttl kravlon.ttl presets.ttl)
# The editor's description, where the bundle holds the editor (a target with cairo and X11).
[[ -f $bundle/editor.ttl ]] && texts+=(editor.ttl)
report=$(lv2_validate tests/lv2/schemas/mod.ttl "${texts[@]/#/$bundle/}" 2>&1)
problems=$(grep -E '^(error|warning)' <<<"$report" || true)
summary=$(grep -E '^Found [0-9]+ errors' <<<"$report" || true)
echo "check-lv2: validation: ${summary:-no summary}"
if [[ -n $problems || $summary != "Found 0 errors"* ]]; then
    fail "the description does not validate:"$'\n'"$(grep -v '^Skipping' <<<"$report")"
fi

for other in build/*/bundles/kravlon.lv2; do
    [[ $other -ef $bundle ]] && continue
    for text in "${texts[@]}"; do
        if [[ -f $other/$text ]] && ! cmp -s "$bundle/$text" "$other/$text"; then
            fail "$other/$text differs from $bundle/$text"
        fi
    done
done

# Each case: the control values lv2apply is given, then the same settings for kravlon-render,
# through either format.
cases=(
    "effect 2 mix 100|--effect 2 --mix 100"
    "effect 13 mix 100|--effect 13 --mix 100"
    "output -6 effect 7 mix 80|--effect 7 --mix 80 --set Output=-6"
    "mode 1 amt1 50 amt5 50 amt10 50 amt14 60 amt16 40|--link Soft Clip=50,Fuzz=50,808 Purr=50,Stutter Drive=60,Blown Speaker=40"
)
"$samples" demo "$work/demo.wav" || fail "cannot write the demo signal"
for entry in "${cases[@]}"; do
    read -r -a controls <<<"${entry%%|*}"
    vst_options=${entry#*|}
    apply_args=()
    for ((i = 0; i < ${#controls[@]}; i += 2)); do
        apply_args+=(-c "${controls[i]}" "${controls[i + 1]}")
    done
    if [[ $vst_options == --link* ]]; then
        settings=(--link "${vst_options#--link }")
    else
        read -r -a settings <<<"$vst_options"
    fi
    name="${entry%%|*}"
    if ! LV2_PATH=$repo/$build/bundles lv2apply -i "$work/demo.wav" -o "$work/lv2apply.wav" \
        "${apply_args[@]}" "$uri"; then
        fail "lv2apply failed for: $name"
        continue
    fi
    # lv2apply renders no tail.
    "$render" --plugin "$bundle" --block 1 --tail 0 "${settings[@]}" "$work/demo.wav" \
        "$work/ours.wav" >/dev/null || fail "kravlon-render through the bundle failed for: $name"
    "$render" --plugin "$build/product/kravlon.so" --block 1 --tail 0 "${settings[@]}" \
        "$work/demo.wav" "$work/vst.wav" >/dev/null || fail "kravlon-render failed for: $name"
    echo "check-lv2: lv2apply, $name:"
    for against in "our LV2 render:ours" "the VST 2 module:vst"; do
        if comparison=$("$samples" compare "$work/lv2apply.wav" "$work/${against#*:}.wav"); then
            echo "  against ${against%:*}: $comparison"
        else
            fail "lv2apply and ${against%:*} differ for $name: $comparison"
        fi
    done
done

if cmake --install "$build" --prefix "$work/prefix" --component plugin >/dev/null; then
    files=(kravlon.so "${texts[@]}")
    [[ -f $bundle/kravlon-editor.so ]] && files+=(kravlon-editor.so)
    for file in "${files[@]}"; do
        [[ -f $work/prefix/lib/lv2/kravlon.lv2/$file ]] ||
            fail "cmake --install put no lib/lv2/kravlon.lv2/$file"
    done
else
    fail "cmake --install of the plugin component failed"
fi

# The allocation counter of the real-time test replaces malloc, which valgrind must own.
if valgrind --quiet --error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite \
    "$lv2tests" --gtest_filter=-Lv2Realtime.* >"$work/valgrind.txt" 2>&1; then
    echo "check-lv2: the LV2 tests under valgrind: no memory error, no leak"
else
    cat "$work/valgrind.txt"
    fail "the LV2 tests under valgrind"
fi

if ((failures > 0)); then
    echo "check-lv2: FAIL ($failures problem(s))" >&2
    exit 1
fi
echo "check-lv2: OK: $bundle"
