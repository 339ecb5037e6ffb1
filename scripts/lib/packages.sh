# Sourced by the scripts in scripts/. Installs the Debian packages given as arguments when any
# of them is missing: one apt-get update, then a non-interactive install, through sudo when
# not running as root. Does nothing when everything is present.
kravlon_ensure_packages() {
    local missing=() package status
    for package in "$@"; do
        # A package installed for several architectures (libsndfile1-dev and libsndfile1-dev:arm64)
        # answers once per architecture.
        status=$(dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | sort -u || true)
        [[ $status == installed ]] || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || { echo "error: not root and sudo is not available" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends "${missing[@]}" </dev/null
}

# Parallel jobs for builds and tests: every core the machine offers.
kravlon_jobs() {
    nproc 2>/dev/null || echo 2
}

# Enables Debian's multiarch for the given foreign architectures (arm64, armhf), so that
# target libraries of the cross builds can be installed as pkg:arch. The next
# kravlon_ensure_packages that finds something missing runs apt-get update, which fetches
# their package lists.
kravlon_ensure_architectures() {
    local arch sudo=()
    ((EUID == 0)) || sudo=(sudo)
    for arch in "$@"; do
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            echo "Enabling the $arch package architecture"
            "${sudo[@]}" dpkg --add-architecture "$arch" || return 1
        fi
    done
}
