#!/usr/bin/env bash
# Assembles one kravlon.vst3 bundle from the single-target bundles the presets build: each
# preset's Contents/<arch>-linux/kravlon.so side by side, with the description every preset
# writes (which must agree), and each preset's other names of its folder (the 32-bit ARM
# module's arm-linux) as the same relative symbolic links. The bundle is written beside the destination and renamed into
# place, so a failed run never leaves a half-filled bundle.
# Usage: scripts/assemble-vst3-bundle.sh DESTINATION [preset...]   (default: x86_64 aarch64 armhf)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1)); then
    echo "usage: $0 DESTINATION [preset...]" >&2
    exit 2
fi
destination=$1
shift
presets=("$@")
((${#presets[@]} > 0)) || presets=(x86_64 aarch64 armhf)

staging=$(mktemp -d "$(dirname "$destination")/.kravlon.vst3.XXXXXX")
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/Contents/Resources"
description=""
for preset in "${presets[@]}"; do
    bundle=$repo/build/$preset/bundles/kravlon.vst3
    # The module itself: a folder that is no symbolic link.
    mapfile -t modules < <(find "$bundle/Contents" -mindepth 2 -maxdepth 2 -path '*-linux/kravlon.so' -type f 2>/dev/null)
    if [[ ${#modules[@]} -ne 1 ]]; then
        echo "assemble-vst3-bundle: FAIL: no single module in $bundle: build the $preset preset" >&2
        exit 1
    fi
    arch_dir=$(basename "$(dirname "${modules[0]}")")
    mkdir -p "$staging/Contents/$arch_dir"
    cp "${modules[0]}" "$staging/Contents/$arch_dir/kravlon.so"
    for alias in "$bundle"/Contents/*-linux; do
        [[ -L $alias && $(readlink "$alias") == "$arch_dir" ]] || continue
        ln -s "$arch_dir" "$staging/Contents/$(basename "$alias")"
        echo "assemble-vst3-bundle: Contents/$(basename "$alias") -> $arch_dir from $preset"
    done
    info=$bundle/Contents/Resources/moduleinfo.json
    if [[ -z $description ]]; then
        description=$info
        cp "$info" "$staging/Contents/Resources/moduleinfo.json"
    elif ! cmp -s "$description" "$info"; then
        echo "assemble-vst3-bundle: FAIL: $info differs from $description" >&2
        exit 1
    fi
    echo "assemble-vst3-bundle: Contents/$arch_dir/kravlon.so from $preset"
done
rm -rf "$destination"
mv "$staging" "$destination"
trap - EXIT
echo "assemble-vst3-bundle: OK: $destination"
