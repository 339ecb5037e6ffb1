# Sourced by the checks in real hosts (check-carla.sh, check-mod-host.sh). Builds the hosts from
# their source archives in ../shared/hosts/ (beside the repository, or beside the main working
# tree of a linked git worktree; KRAVLON_HOSTS_SOURCES overrides it) once per machine, into a cache keyed by the archive's name and the target:
#   /var/cache/kravlon-hosts/<archive without .tar.gz>/<target>/
# (KRAVLON_HOSTS_CACHE overrides the root; without write access to /var/cache it is
# ~/.cache/kravlon-hosts). A cached build is complete or absent: each is built in a scratch
# folder and renamed into place, under a lock, so concurrent runs build it once. Also starts
# and stops a private JACK server on its dummy back end. Needs $repo and scripts/lib/packages.sh.

kravlon_hosts_sources() {
    if [[ -n ${KRAVLON_HOSTS_SOURCES:-} ]]; then
        echo "$KRAVLON_HOSTS_SOURCES"
    elif [[ -d $repo/../shared/hosts ]]; then
        (cd "$repo/../shared/hosts" && pwd)
    else
        local common
        common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
            [[ -d $common/../../shared/hosts ]] && (cd "$common/../../shared/hosts" && pwd) ||
            echo "$repo/../shared/hosts"
    fi
}

kravlon_hosts_cache() {
    if [[ -n ${KRAVLON_HOSTS_CACHE:-} ]]; then
        echo "$KRAVLON_HOSTS_CACHE"
    elif mkdir -p /var/cache/kravlon-hosts 2>/dev/null && [[ -w /var/cache/kravlon-hosts ]]; then
        echo /var/cache/kravlon-hosts
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/kravlon-hosts"
    fi
}

# The one archive NAME-*.tar.gz in the sources folder.
kravlon_host_archive() {
    local name=$1 archives
    archives=("$(kravlon_hosts_sources)"/"$name"-*.tar.gz)
    if [[ ! -f ${archives[0]} || ${#archives[@]} -ne 1 ]]; then
        echo "hosts: no single $name-*.tar.gz in $(kravlon_hosts_sources)" >&2
        return 1
    fi
    echo "${archives[0]}"
}

# Runs "$@" (a build into the folder given as its last argument) unless the cache holds the
# build already; prints the cached folder. The build's output goes to a log shown on failure.
kravlon_cached_build() {
    local archive=$1 target=$2
    shift 2
    local key root folder
    key=$(basename "$archive" .tar.gz)
    root=$(kravlon_hosts_cache)/$key
    folder=$root/$target
    if [[ -d $folder ]]; then
        echo "$folder"
        return 0
    fi
    mkdir -p "$root" || return 1
    (
        flock 9
        [[ -d $folder ]] && exit 0
        local scratch start=$SECONDS
        scratch=$(mktemp -d "$root/.build-$target.XXXXXX") || exit 1
        echo "hosts: building $key for $target (once per machine, into $folder)" >&2
        if ! "$@" "$archive" "$scratch/src" "$scratch/out" >"$scratch/build.log" 2>&1; then
            tail -n 40 "$scratch/build.log" >&2
            echo "hosts: FAIL: building $key for $target" >&2
            rm -rf "$scratch"
            exit 1
        fi
        mv "$scratch/out" "$folder" && rm -rf "$scratch"
        echo "hosts: built $key for $target in $((SECONDS - start))s" >&2
    ) 9>"$root/.lock" || return 1
    echo "$folder"
}

# Cross compilers for a target, as make variables.
kravlon_host_toolchain() {
    case $1 in
        x86_64) ;;
        aarch64) echo CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++ AR=aarch64-linux-gnu-ar \
            STRIP=aarch64-linux-gnu-strip ;;
        armhf) echo CC=arm-linux-gnueabihf-gcc CXX=arm-linux-gnueabihf-g++ \
            AR=arm-linux-gnueabihf-ar STRIP=arm-linux-gnueabihf-strip ;;
        *) echo "hosts: unknown target $1" >&2; return 1 ;;
    esac
}

# Carla without optional dependencies (pkg-config finds nothing): for x86_64 the backend
# library, its Python bindings and the scanner; for the ARM targets the scanner alone. The
# target x86_64-x11 is the backend alone, with X11 as its one dependency (pkg-config finds only
# x11 and what it requires), so that it shows plug-ins' editors.
kravlon_build_carla_into() {
    local target=$1 archive=$2 src=$3 out=$4 goals toolchain arch=${1%-x11}
    toolchain=$(kravlon_host_toolchain "$arch") || return 1
    goals=discovery
    [[ $target == x86_64 ]] && goals="backend discovery"
    [[ $target == *-x11 ]] && goals=backend
    mkdir -p "$src" "$out" "$src/nopc" && tar -xzf "$archive" -C "$src" || return 1
    if [[ $target == *-x11 ]]; then
        local module file
        for module in x11 $(pkg-config --print-requires --print-requires-private x11 xcb |
            awk '{ print $1 }'); do
            file=$(pkg-config --variable=pcfiledir "$module")/$module.pc
            [[ -f $file ]] || { echo "hosts: no $module.pc for Carla's X11 build" >&2; return 1; }
            ln -sf "$file" "$src/nopc/"
        done
    fi
    local tree
    tree=$(echo "$src"/carla-*/)
    # shellcheck disable=SC2086
    (cd "$tree" && PKG_CONFIG_LIBDIR=$src/nopc PKG_CONFIG_PATH= \
        make -j"$(kravlon_jobs)" $toolchain $goals) || return 1
    if [[ $target == *-x11 ]]; then
        ldd "$tree/bin/libcarla_standalone2.so" | grep -q 'libX11\.so' ||
            { echo "hosts: Carla's backend was built without X11" >&2; return 1; }
    else
        cp "$tree/bin/carla-discovery-native" "$out/" || return 1
    fi
    if [[ $arch == x86_64 ]]; then
        cp "$tree/bin/libcarla_standalone2.so" "$out/" &&
            mkdir -p "$out/python" &&
            cp -r "$tree/source/frontend/carla_backend.py" "$tree/source/frontend/common" \
                "$out/python/" || return 1
    fi
}

# Prints the folder of Carla's build for a target (x86_64, aarch64, armhf, or x86_64-x11: the
# backend able to show editors), building it first when the cache lacks it.
kravlon_carla() {
    local target=$1 archive
    archive=$(kravlon_host_archive carla) || return 1
    kravlon_ensure_packages make g++ || return 1
    [[ $target == *-x11 ]] && { kravlon_ensure_packages pkg-config libx11-dev || return 1; }
    [[ $target == x86_64* ]] ||
        kravlon_ensure_packages "g++-$(kravlon_host_triple "$target")" || return 1
    kravlon_cached_build "$archive" "$target" kravlon_build_carla_into "$target"
}

kravlon_host_triple() {
    case $1 in
        x86_64) echo x86_64-linux-gnu ;;
        aarch64) echo aarch64-linux-gnu ;;
        armhf) echo arm-linux-gnueabihf ;;
    esac
}

# mod-host for x86_64, listening on the loopback address only (off a MOD device it listens on
# every address).
kravlon_build_mod_host_into() {
    local archive=$1 src=$2 out=$3 tree
    mkdir -p "$src" "$out" && tar -xzf "$archive" -C "$src" || return 1
    tree=$(echo "$src"/mod-host-*/)
    sed -i 's/serv_addr.sin_addr.s_addr = htonl(INADDR_ANY);/serv_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);/' \
        "$tree/src/socket.c" || return 1
    grep -q 'htonl(INADDR_ANY)' "$tree/src/socket.c" &&
        { echo "mod-host still listens on every address" >&2; return 1; }
    (cd "$tree" && make -j"$(kravlon_jobs)") && cp "$tree/mod-host" "$out/"
}

kravlon_mod_host() {
    local archive
    archive=$(kravlon_host_archive mod-host) || return 1
    kravlon_ensure_packages make gcc pkg-config libjack-jackd2-dev liblilv-dev libreadline-dev \
        libfftw3-dev || return 1
    kravlon_cached_build "$archive" x86_64 kravlon_build_mod_host_into
}

# Starts jackd on its dummy back end under a private server name (exported as
# JACK_DEFAULT_SERVER, so that every client of this shell and its children uses it) and waits
# until it answers. Usage: kravlon_start_jack NAME RATE PERIOD LOG
kravlon_start_jack() {
    local name=$1 rate=$2 period=$3 log=$4
    kravlon_ensure_packages jackd2 || return 1
    # No client may start a server of its own when this one is not up.
    export JACK_DEFAULT_SERVER=$name JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd --no-realtime -n "$name" -d dummy -r "$rate" -p "$period" -C 2 -P 2 >"$log" 2>&1 &
    kravlon_jack_pid=$!
    local tries
    for tries in $(seq 50); do
        if jack_wait -c >/dev/null 2>&1 && jack_lsp >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$kravlon_jack_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log" >&2
    echo "hosts: FAIL: jackd did not start" >&2
    return 1
}

kravlon_stop_jack() {
    if [[ -n ${kravlon_jack_pid:-} ]]; then
        kill "$kravlon_jack_pid" 2>/dev/null
        wait "$kravlon_jack_pid" 2>/dev/null
        kravlon_jack_pid=
    fi
}

# Builds the JACK take tool (tests/hosts/jack_take.cpp) into a folder; prints its path.
kravlon_build_jack_take() {
    local folder=$1
    kravlon_ensure_packages g++ libjack-jackd2-dev libsndfile1-dev || return 1
    g++ -std=c++17 -O2 -Wall -Wextra -o "$folder/jack-take" "$repo/tests/hosts/jack_take.cpp" \
        -ljack -lsndfile -lpthread || return 1
    echo "$folder/jack-take"
}
