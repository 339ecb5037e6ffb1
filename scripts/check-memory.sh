#!/usr/bin/env bash
# Loads the built x86_64 modules under valgrind the way hosts do: the host-level tests, the
# VST 3 suite (the bundle through our VST 3 host), the CLAP suite (kravlon.clap through our CLAP
# host), the describe tool, and the render tool saving a program file and a state, rendering
# the demo signal into FLAC through the program file, rendering that FLAC file through the
# state at a tempo, and rendering it through the VST 3 bundle (from the program file) and the
# LV2 bundle (a program and a state saved). Fails on any memory error and on memory a module or
# a tool leaks for good.
# Usage: scripts/check-memory.sh [build-dir]   (default: build/x86_64)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/x86_64}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

memcheck() {
    echo "check-memory: $*"
    valgrind --quiet --error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite \
        "$@" >"$scratch/output.txt" 2>&1 || {
        cat "$scratch/output.txt"
        echo "check-memory: FAIL: $*" >&2
        exit 1
    }
}

render_tool=$(cat "$build/kravlon-render.path")
memcheck "$build/tests/host_tests"
# The VST 3 bundle through our VST 3 host; the allocation counter replaces malloc as valgrind
# does, and the all-programs render adds nothing the other renders do not cover here. The
# two-thread test is ThreadSanitizer's: valgrind runs one thread at a time, and on two cores
# its audio thread's wait for the main thread's rounds took over ten minutes.
memcheck "$build/tests/vst3_tests" \
    --gtest_filter='-Vst3Realtime.*:Vst3RenderEquivalence.EveryProgram*:Vst3ConcurrentSetup.*'
memcheck "$build/tests/clap_tests" --gtest_filter='-ClapRealtime.*:ClapRenderEquivalence.EveryProgram*'
memcheck "$build/host/kravlon-describe" "$build/product/kravlon.so"
plugin=(--plugin "$build/product/kravlon.so")
memcheck "$render_tool" "${plugin[@]}" --program 20 --fxp-out "$scratch/program.fxp" \
    --state-out "$scratch/state.bin"
memcheck "$render_tool" "${plugin[@]}" --fxp-in "$scratch/program.fxp" --format flac \
    --out "$scratch"
memcheck "$render_tool" "${plugin[@]}" --state-in "$scratch/state.bin" --tempo 100 \
    --out "$scratch/again" "$scratch/render.flac"
memcheck "$render_tool" --plugin "$build/bundles/kravlon.vst3" --fxp-in "$scratch/program.fxp" \
    --tempo 100 --out "$scratch/vst3" "$scratch/render.flac"
memcheck "$render_tool" --plugin "$build/bundles/kravlon.lv2" --program "Warm Tube" \
    --state-out "$scratch/lv2.state" --tempo 100 --out "$scratch/lv2" "$scratch/render.flac"
echo "check-memory: OK"
