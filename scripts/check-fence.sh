#!/usr/bin/env bash
# Keeps the layers apart. Fails when
#   - framework/, grid/ or product/ includes a format shell (our vst2/, lv2/, vst3/ and clap/
#     folders or the LV2 headers), or a shipped module's entry code (modules/);
#   - a format shell includes another format's shell, the grid, the product or modules/;
#   - given a build folder, a built module holds code of another format: any symbol that
#     another format's shell library defines, or a name in another format's namespace.
# Usage: scripts/check-fence.sh [build folder...]   (from anywhere in the repository)
# Reads ELF files of every target with readelf; takes a few seconds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The format shells, and how an include of each is spelled: our folder in quotes, or the
# format's own headers in angle brackets.
shells=(vst2 lv2 vst3 clap)
declare -A include_pattern=(
    [vst2]='#[[:space:]]*include[[:space:]]*"vst2/'
    [lv2]='#[[:space:]]*include[[:space:]]*("lv2/|<lv2/)'
    [vst3]='#[[:space:]]*include[[:space:]]*"vst3/'
    [clap]='#[[:space:]]*include[[:space:]]*"clap/'
)
# The built module of each format, its shell library and what names only that format's code
# carries; all relative to a build folder (a pattern: the VST 3 module sits in its target's
# folder of the bundle).
declare -A module_file=([vst2]=product/kravlon.so [lv2]=bundles/kravlon.lv2/kravlon.so
                        [vst3]='bundles/kravlon.vst3/Contents/*-linux/kravlon.so'
                        [clap]=bundles/kravlon.clap)
declare -A shell_library=([vst2]=vst2/libkravlon_vst2.a [lv2]=lv2/libkravlon_lv2.a
                          [vst3]=vst3/libkravlon_vst3.a [clap]=clap/libkravlon_clap.a)
declare -A own_names=([vst2]='vst2::|VSTPluginMain' [lv2]='plx::lv2::|lv2_descriptor'
                      [vst3]='vst3::|GetPluginFactory' [clap]='clap::|clap_entry')

# A shell library's own code, as opposed to the standard library's templates it instantiates.
own_code='plx::|vst2::|vst3::|clap::|lv2|LV2'

failures=()

# Lines of C++ sources under $1 whose includes match the extended regex $2.
includes_in() {
    local folder=$1 pattern=$2
    [[ -d $folder ]] || return 0
    grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$folder" || true
}

forbid() {
    local what=$1 found=$2
    if [[ -n $found ]]; then
        failures+=("$what:"$'\n'"$found")
    fi
}

for layer in framework grid product; do
    for shell in "${shells[@]}"; do
        forbid "$layer/ includes the $shell shell" "$(includes_in "$layer" "${include_pattern[$shell]}")"
    done
    forbid "$layer/ includes a module's entry code" \
        "$(includes_in "$layer" '#[[:space:]]*include[[:space:]]*"modules/')"
done
for shell in "${shells[@]}"; do
    for other in "${shells[@]}"; do
        [[ $other == "$shell" ]] && continue
        forbid "$shell/ includes the $other shell" "$(includes_in "$shell" "${include_pattern[$other]}")"
    done
    forbid "$shell/ includes the grid, the product or a module" \
        "$(includes_in "$shell" '#[[:space:]]*include[[:space:]]*"(grid|product|modules)/')"
done

# Defined functions and objects of an ELF file or archive, demangled, one a line; weak
# definitions (inline functions and templates any library may instantiate) are left out.
defined_symbols() {
    readelf -sW --demangle "$1" 2>/dev/null | awk '
        $1 ~ /^[0-9]+:$/ && ($4 == "FUNC" || $4 == "OBJECT") && $5 != "WEAK" && $7 != "UND" {
            name = $8
            for (i = 9; i <= NF; ++i) name = name " " $i
            print name
        }' | sort -u
}

modules_checked=0
for build in "$@"; do
    [[ -d $build ]] || { failures+=("no build folder $build"); continue; }
    for format in "${shells[@]}"; do
        module=$(compgen -G "$build/${module_file[$format]}" | head -n 1 || true)
        [[ -n $module && -f $module ]] || continue
        ((++modules_checked))
        symbols=$(defined_symbols "$module")
        for other in "${shells[@]}"; do
            [[ $other == "$format" ]] && continue
            named=$(grep -E "${own_names[$other]}" <<<"$symbols" | head -n 5 || true)
            forbid "$module holds $other names" "$named"
            library=$build/${shell_library[$other]}
            [[ -f $library ]] || continue
            shared=$(comm -12 <(defined_symbols "$library" | grep -E "$own_code") <(echo "$symbols") |
                head -n 5)
            forbid "$module holds code of the $other shell" "$shared"
        done
    done
done

if ((${#failures[@]} > 0)); then
    printf 'check-fence: FAIL: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "check-fence: OK (includes of framework/, grid/, product/ and the shells; $modules_checked module(s))"
