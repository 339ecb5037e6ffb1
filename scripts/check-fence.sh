#!/usr/bin/env bash
# Keeps the layers apart. Fails when
#   - framework/, grid/ or product/ includes a format shell (the folder of a format of
#     cmake/formats.cmake, or the system headers only that format includes, such as the LV2
#     headers), or a shipped module's entry code (modules/);
#   - a format shell includes another format's shell, the grid, the product or modules/;
#   - given a build folder, a built module holds code of another format: any symbol that
#     another format's shell library defines, or a name in another format's namespace or one of
#     its entry points. The build folder's formats.tsv names the modules and shell libraries.
# Usage: scripts/check-fence.sh [build folder...]   (from anywhere in the repository)
# Reads ELF files of every target with readelf; takes a few seconds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/lib/formats.sh
kravlon_read_format_list || exit 1

# The format shells, and how an include of each is spelled: our folder in quotes, or the
# format's own system headers in angle brackets.
shells=("${kravlon_formats[@]}")
declare -A include_pattern=()
# What names only that format's code carries: its namespace and its entry points.
declare -A own_names=()
# A shell library's own code, as opposed to the standard library's templates it instantiates:
# our namespace, each format's namespace and what bears a format's name.
own_code='plx::'
for shell in "${shells[@]}"; do
    spelled="\"$shell/"
    for folder in ${kravlon_format_headers[$shell]:-}; do
        spelled+="|<$folder/"
    done
    include_pattern[$shell]="#[[:space:]]*include[[:space:]]*($spelled)"
    own_names[$shell]="${kravlon_format_namespace[$shell]}::|${kravlon_format_entries[$shell]//,/|}"
    own_code+="|${kravlon_format_namespace[$shell]}::|$shell|${shell^^}"
done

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
    kravlon_read_format_table "$build" 2>/dev/null ||
        { failures+=("no format table in $build: configure it"); continue; }
    if [[ "${kravlon_formats[*]}" != "${shells[*]}" ]]; then
        failures+=("$build was configured for the formats ${kravlon_formats[*]}, not ${shells[*]}: configure it again")
        continue
    fi
    for format in "${shells[@]}"; do
        module=${kravlon_format_module[$format]}
        [[ -f $module ]] || continue
        ((++modules_checked))
        symbols=$(defined_symbols "$module")
        for other in "${shells[@]}"; do
            [[ $other == "$format" ]] && continue
            named=$(grep -E "${own_names[$other]}" <<<"$symbols" | head -n 5 || true)
            forbid "$module holds $other names" "$named"
            library=${kravlon_format_shell_library[$other]}
            [[ -f $library ]] || continue
            # head may close the pipe early: that is no failure of the check.
            shared=$(comm -12 <(defined_symbols "$library" | grep -E "$own_code") <(echo "$symbols") |
                head -n 5 || true)
            forbid "$module holds code of the $other shell" "$shared"
        done
    done
done

if ((${#failures[@]} > 0)); then
    printf 'check-fence: FAIL: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "check-fence: OK (includes of framework/, grid/, product/ and the shells; $modules_checked module(s))"
