#!/usr/bin/env bash
# Builds the x86_64 target with AddressSanitizer and UndefinedBehaviorSanitizer (preset asan)
# and with ThreadSanitizer (preset tsan), and runs every test suite in each build, the thread
# suite included: any finding fails the test that made it. The module of these builds needs
# the sanitizer's runtime, so it is not a module to ship and scripts/check-binary.sh does not
# apply; the realtime suite, which replaces the allocator as the sanitizers do, is left out.
# Usage: scripts/check-sanitizers.sh [preset...]   (default: asan tsan)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
kravlon_ensure_packages cmake ninja-build g++ libasan8 libubsan1 libtsan2 || exit 1

presets=("$@")
((${#presets[@]} > 0)) || presets=(asan tsan)
jobs=$(kravlon_jobs)

# ThreadSanitizer needs a memory layout that some kernels' address randomisation breaks; where
# the process may switch randomisation off, its runs do, elsewhere they run as they are.
no_randomisation=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_randomisation=(setarch "$(uname -m)" -R)
fi

failed=0
for preset in "${presets[@]}"; do
    start=$SECONDS
    echo "check-sanitizers: $preset"
    runner=()
    [[ $preset == tsan ]] && runner=("${no_randomisation[@]}")
    if cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" --parallel "$jobs" &&
        "${runner[@]}" ctest --preset "$preset" --parallel "$jobs"; then
        echo "check-sanitizers: $preset OK ($((SECONDS - start))s)"
    else
        echo "check-sanitizers: $preset FAIL ($((SECONDS - start))s)" >&2
        failed=1
    fi
done
exit "$failed"
