#!/usr/bin/env bash
# Fails when two tracked files share a name in different folders, so that a name found in an
# include, a build log or a stack trace leads to one file. CMakeLists.txt is the exception:
# CMake requires that name in every folder it enters.
# Usage: scripts/check-names.sh   (from anywhere in the repository)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

shared=$(git ls-files | awk -F/ '$NF != "CMakeLists.txt" { print $NF "\t" $0 }' | sort |
    awk -F'\t' '{ paths[$1] = paths[$1] "  " $2 "\n"; count[$1]++ }
        END { for (name in count) if (count[name] > 1) printf "%s", paths[name] }')

if [[ -n $shared ]]; then
    echo "check-names: FAIL: files that share a name:" >&2
    printf '%s' "$shared" >&2
    exit 1
fi
echo "check-names: OK ($(git ls-files | wc -l) files, every name once but CMakeLists.txt)"
