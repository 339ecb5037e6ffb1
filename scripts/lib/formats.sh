# Sourced by the scripts in scripts/. The plug-in formats of cmake/formats.cmake, read in one of
# two ways:
#
# kravlon_read_format_list: from the list itself, for checks of the source tree (no build
#   needed). Sets kravlon_formats (the names, in the list's order) and, by name,
#   kravlon_format_namespace (the C++ namespace of the format's definitions),
#   kravlon_format_entries (the entry points, separated by commas) and kravlon_format_headers
#   (the folders of system headers only the format includes, separated by spaces).
#
# kravlon_read_format_table BUILD: from the table a configured build folder holds
#   (BUILD/formats.tsv), for checks of what was built. Sets kravlon_formats and, by name,
#   kravlon_format_title, kravlon_format_module (the built module), kravlon_format_artifact (the
#   shipped file or bundle), kravlon_format_entries, kravlon_format_shell_library, and
#   kravlon_format_installed_artifact and kravlon_format_installed_module (below the prefix),
#   and kravlon_format_editor (the format's editor library, installed beside its module, or
#   empty).
#
# Both return 1 with a message when there is nothing to read.

kravlon_format_list_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/formats.cmake

kravlon_read_format_list() {
    kravlon_formats=()
    declare -gA kravlon_format_namespace=() kravlon_format_entries=() kravlon_format_headers=()
    local name key value
    # One "name KEY value" line per field; a multi-value field gives its values joined by
    # spaces.
    while IFS=$'\t' read -r name key value; do
        case $key in
            NAME) kravlon_formats+=("$name") ;;
            NAMESPACE) kravlon_format_namespace[$name]=$value ;;
            ENTRY) kravlon_format_entries[$name]=$value ;;
            HEADERS) kravlon_format_headers[$name]=$value ;;
        esac
    done < <(awk '
        /^kravlon_format\(/ {
            line = $0
            sub(/^kravlon_format\(/, "", line)
            sub(/\)[[:space:]]*$/, "", line)
            # Words, a quoted one whole.
            n = 0
            while (match(line, /"[^"]*"|[^[:space:]]+/)) {
                word[++n] = substr(line, RSTART, RLENGTH)
                line = substr(line, RSTART + RLENGTH)
            }
            name = word[1]
            print name "\tNAME\t"
            key = ""
            delete values
            for (i = 2; i <= n; ++i) {
                if (word[i] ~ /^[A-Z]+$/) { key = word[i]; values[key] = ""; continue }
                gsub(/"/, "", word[i])
                values[key] = values[key] == "" ? word[i] : values[key] " " word[i]
            }
            for (key in values) print name "\t" key "\t" values[key]
        }' "$kravlon_format_list_file")
    if ((${#kravlon_formats[@]} == 0)); then
        echo "no format found in $kravlon_format_list_file" >&2
        return 1
    fi
}

kravlon_read_format_table() {
    local build=$1 table=$1/formats.tsv
    kravlon_formats=()
    declare -gA kravlon_format_title=() kravlon_format_module=() kravlon_format_artifact=() \
        kravlon_format_entries=() kravlon_format_shell_library=() \
        kravlon_format_installed_artifact=() kravlon_format_installed_module=() \
        kravlon_format_editor=()
    if [[ ! -f $table ]]; then
        echo "no format table $table: configure $build first" >&2
        return 1
    fi
    local name title module artifact entries library installed_artifact installed_module editor
    while IFS=$'\t' read -r name title module artifact entries library installed_artifact \
        installed_module editor; do
        [[ -z $name || $name == '#'* ]] && continue
        kravlon_formats+=("$name")
        kravlon_format_title[$name]=$title
        kravlon_format_module[$name]=$module
        kravlon_format_artifact[$name]=$artifact
        kravlon_format_entries[$name]=$entries
        kravlon_format_shell_library[$name]=$library
        kravlon_format_installed_artifact[$name]=$installed_artifact
        kravlon_format_installed_module[$name]=$installed_module
        kravlon_format_editor[$name]=${editor#-}
    done <"$table"
    if ((${#kravlon_formats[@]} == 0)); then
        echo "no format in $table" >&2
        return 1
    fi
}
