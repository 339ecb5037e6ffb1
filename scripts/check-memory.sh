#!/usr/bin/env bash
# Loads the built x86_64 kravlon.so under valgrind the way hosts do: the host-level tests, the
# describe tool and a render of the demo signal. Fails on any memory error and on memory the
# module leaks for good.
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
memcheck "$build/host/kravlon-describe" "$build/product/kravlon.so"
memcheck "$render_tool" --plugin "$build/product/kravlon.so" --program 20 --out "$scratch"
echo "check-memory: OK"
