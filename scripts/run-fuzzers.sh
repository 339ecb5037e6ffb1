#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, every library instrumented for coverage and
# checked by AddressSanitizer and UBSan), runs each once over its seed corpus in
# tests/fuzz/corpus as a regression check, then fuzzes each for a fixed time from a copy of
# that corpus. Fails on any finding: a crash, a sanitizer report, a property that does not
# hold, a leak or a hang. The input of a finding is kept in build/fuzz/findings/<target>/.
# Usage: scripts/run-fuzzers.sh [seconds-per-target]   (default 60, or KRAVLON_FUZZ_SECONDS)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
kravlon_ensure_packages cmake ninja-build clang libclang-rt-14-dev || exit 1

seconds=${1:-${KRAVLON_FUZZ_SECONDS:-60}}
targets=(chunk text dispatch lv2)
jobs=$(kravlon_jobs)
build=build/fuzz
findings=$build/findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset fuzz >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
cmake --build --preset fuzz --parallel "$jobs" || exit 1

rm -rf "$findings"
# One target: the seeds once, then the timed run. Its corpus grows in the scratch copy only,
# so the committed corpus stays as it is.
fuzz_one() {
    local target=$1
    local fuzzer=$build/tests/fuzz/kravlon-fuzz-$target
    local dict=tests/fuzz/$target.dict
    local options=(-timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/$target/")
    [[ -f $dict ]] && options+=(-dict="$dict")
    mkdir -p "$findings/$target" "$scratch/corpus"
    cp -r "tests/fuzz/corpus/$target" "$scratch/corpus/$target"
    "$fuzzer" "${options[@]}" -runs=0 "$scratch/corpus/$target" >"$findings/$target.seeds.log" 2>&1 &&
        "$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
            "$scratch/corpus/$target" >"$findings/$target.log" 2>&1
    echo $? >"$findings/$target.status"
}

# The targets side by side when there are cores for them, else as many at a time as there are.
start=$SECONDS
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n
        running=$((running - 1))
    fi
    echo "run-fuzzers: $target for ${seconds}s"
    fuzz_one "$target" &
    running=$((running + 1))
done
wait

failed=0
echo
echo "==== Fuzzing summary ($((SECONDS - start))s, ${seconds}s a target)"
for target in "${targets[@]}"; do
    found=$(find "$findings/$target" -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    log=$findings/$target.log
    [[ -f $log ]] || log=$findings/$target.seeds.log
    status=$(cat "$findings/$target.status" 2>/dev/null || echo '?')
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    if [[ $status == 0 ]] && ((found == 0)); then
        printf '  %-9s ok    %8s runs, %s\n' "$target" "${runs:-?}" "${coverage:-cov: ?}"
    else
        printf '  %-9s FAIL  exit %s, %s finding(s) in %s\n' "$target" "$status" \
            "$found" "$findings/$target"
        grep -E 'ERROR|runtime error|property does not hold|SUMMARY' "$log" | head -n 5 |
            sed 's/^/      /'
        failed=1
    fi
done
if ((failed)); then
    echo "run-fuzzers: FAIL"
    exit 1
fi
echo "run-fuzzers: OK"
