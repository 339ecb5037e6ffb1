#!/usr/bin/env bash
# Builds kravlon.so for every target and runs every test: x86_64 natively, AArch64 and 32-bit
# ARM hard-float under qemu. Checks each built module's exports and linkage and that no layer
# or module reaches into a format it should not know (check-fence.sh), runs the x86_64 module
# under valgrind, and runs the modules in real hosts built from ../shared/hosts/ (Carla's
# scanner on every target, its backend (also with X11, for the editor) and mod-host on x86_64).
# Installs the Debian packages it needs when they are missing.
# The x86_64 run also builds and tests everything under the sanitizers (check-sanitizers.sh).
# Usage: scripts/test-all.sh [preset...]   (default: x86_64 aarch64 armhf)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
source scripts/lib/formats.sh

# The host tools and tests link libsndfile and lilv, and the editor cairo and X11, for every
# target: the ARM builds take Debian's arm64 and armhf packages of them.
kravlon_ensure_architectures arm64 armhf || exit 1
kravlon_ensure_packages cmake ninja-build g++ g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
    qemu-user googletest libbenchmark-dev clang-format binutils valgrind pkg-config \
    libsndfile1-dev libsndfile1-dev:arm64 libsndfile1-dev:armhf \
    lv2-dev liblilv-dev liblilv-dev:arm64 liblilv-dev:armhf locales-all \
    libcairo2-dev libcairo2-dev:arm64 libcairo2-dev:armhf libx11-dev libx11-dev:arm64 \
    libx11-dev:armhf fonts-dejavu-core || exit 1

presets=("$@")
((${#presets[@]} > 0)) || presets=(x86_64 aarch64 armhf)
jobs=$(kravlon_jobs)
results=()
failed=0

# Runs one named step, records its outcome and returns its status.
step() {
    local preset=$1 name=$2
    shift 2
    echo
    echo "==== $preset: $name"
    local start=$SECONDS
    if "$@"; then
        results+=("$(printf '%-8s %-12s ok    %4ds' "$preset" "$name" $((SECONDS - start)))")
        return 0
    fi
    results+=("$(printf '%-8s %-12s FAIL  %4ds' "$preset" "$name" $((SECONDS - start)))")
    failed=1
    return 1
}

total_start=$SECONDS
built=()
for preset in "${presets[@]}"; do
    if step "$preset" configure cmake --preset "$preset" &&
        step "$preset" build cmake --build --preset "$preset" --parallel "$jobs"; then
        built+=("$preset")
        # Each format's module (cmake/formats.cmake, through the build's table): its exports
        # and what it links.
        if step "$preset" formats kravlon_read_format_table "build/$preset"; then
            for format in "${kravlon_formats[@]}"; do
                step "$preset" "binary-$format" bash scripts/check-binary.sh \
                    "${kravlon_format_module[$format]}" "${kravlon_format_entries[$format]}"
            done
        fi
        step "$preset" fence bash scripts/check-fence.sh "build/$preset"
        step "$preset" test ctest --preset "$preset" --parallel "$jobs"
        # Carla's scanner on the target's four modules (under qemu for ARM); for x86_64 also
        # Carla's backend, and mod-host with the LV2 bundle.
        if [[ $preset == x86_64 ]]; then
            step "$preset" carla bash scripts/check-carla.sh "$preset"
            step "$preset" mod-host bash scripts/check-mod-host.sh "build/$preset"
        else
            step "$preset" carla-scan bash scripts/check-carla.sh --scan-only "$preset"
        fi
        if [[ $preset == x86_64 ]]; then
            step "$preset" memcheck bash scripts/check-memory.sh "build/$preset"
            step "$preset" ardour bash scripts/check-ardour.sh "build/$preset"
            step "$preset" ardour-vst3 bash scripts/check-ardour-vst3.sh "build/$preset"
            step "$preset" fuzz bash scripts/run-fuzzers.sh
            step "$preset" sanitizers bash scripts/check-sanitizers.sh
            step "$preset" bench bash scripts/benchmark.sh --quick
        fi
    fi
done

# No two files share a name.
step all names bash scripts/check-names.sh

# Debian packages of every built target (the amd64 ones installed and rendered through in CI),
# and the effect pictures and README tables drawn afresh from the x86_64 plug-in.
if ((${#built[@]} > 0)); then
    step all packages bash scripts/check-packages.sh "${built[@]}"
fi
# One VST 3 bundle holding the module of every built target.
if ((${#built[@]} > 0)); then
    step all vst3-bundle bash scripts/assemble-vst3-bundle.sh build/kravlon.vst3 "${built[@]}"
fi
if [[ " ${built[*]} " == *" x86_64 "* ]]; then
    step x86_64 pictures bash scripts/make-effect-pictures.sh --check
fi
# The LV2 bundle in real hosts, once every target's bundle is built (their texts must agree).
if [[ " ${presets[*]} " == *" x86_64 "* && -f build/x86_64/bundles/kravlon.lv2/kravlon.so ]]; then
    step x86_64 check-lv2 bash scripts/check-lv2.sh build/x86_64
    # The editors under a virtual X server: LV2 in jalv, VST 3 in our VST 3 host and in Carla's
    # backend built with X11 (cached like the other hosts).
    step x86_64 editor bash scripts/check-editor.sh
fi

echo
echo "==== Summary ($((SECONDS - total_start))s, $jobs jobs)"
printf '  %s\n' "${results[@]}"
if ((failed)); then
    echo "RESULT: FAIL"
    exit 1
fi
echo "RESULT: all targets built, all tests passed, all modules checked"
