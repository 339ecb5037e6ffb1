#!/usr/bin/env bash
# Fails when any of our C++ sources differs from what clang-format makes of it with the
# committed .clang-format. Usage: scripts/check-format.sh (from anywhere in the repository).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

command -v clang-format >/dev/null || { echo "check-format: FAIL: clang-format not installed" >&2; exit 1; }

# Every format's shell folder (cmake/formats.cmake) beside the other folders of C++ sources.
source scripts/lib/formats.sh
kravlon_read_format_list || exit 1
mapfile -t sources < <(find framework "${kravlon_formats[@]}" ui grid product modules host tests bench \
    -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
if ((${#sources[@]} == 0)); then
    echo "check-format: no sources found"
    exit 0
fi

unformatted=()
for source in "${sources[@]}"; do
    if ! clang-format --dry-run -Werror "$source" >/dev/null 2>&1; then
        unformatted+=("$source")
    fi
done

echo "check-format: $(clang-format --version | head -n 1), ${#sources[@]} files checked"
if ((${#unformatted[@]} > 0)); then
    echo "check-format: FAIL: ${#unformatted[@]} file(s) need clang-format -i:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: OK"
