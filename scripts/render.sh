#!/usr/bin/env bash
# Renders audio through the plug-in with the bundled host: builds the x86_64 module and the
# render tool, then runs the tool with the given arguments. With no arguments it renders a
# built-in demo signal through every factory program into out/ and prints a table.
# Installs the Debian packages it needs when they are missing.
# Usage: scripts/render.sh [tool options...] [input files...]   (--help lists the options)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib/packages.sh"

kravlon_ensure_packages cmake ninja-build g++ pkg-config googletest libbenchmark-dev libsndfile1-dev \
    liblilv-dev lv2-dev

(
    cd "$repo"
    cmake --preset x86_64 >/dev/null
    cmake --build --preset x86_64 --parallel "$(kravlon_jobs)" --target kravlon kravlon-render
)

# The build records where the tool lands; arguments stay relative to the caller's directory.
tool_path_file="$repo/build/x86_64/kravlon-render.path"
if [[ ! -f $tool_path_file ]]; then
    echo "render: the build defines no kravlon-render tool" >&2
    exit 1
fi
exec "$(cat "$tool_path_file")" "$@"
