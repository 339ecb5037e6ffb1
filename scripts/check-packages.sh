#!/usr/bin/env bash
# Builds the Debian packages of each built preset with cpack and checks them: package names,
# version and architecture, the files and where they go, and the dependencies (the C library
# version the plug-in module needs, the tools on the plug-in package and on every library they
# link). With --install, or in CI (CI=true), it then installs the amd64 packages into this
# machine, renders through the installed plug-in from its installed path with the installed
# tools, and purges the packages again; that needs root (or sudo) and is skipped when a kravlon
# package was installed before.
# Usage: scripts/check-packages.sh [--install] [preset...]
#        (default: x86_64 aarch64 armhf, each configured and built already)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
kravlon_ensure_packages dpkg-dev file binutils || exit 1

install_test=0
[[ ${CI:-} == true ]] && install_test=1
if [[ ${1:-} == --install ]]; then
    install_test=1
    shift
fi
presets=("$@")
((${#presets[@]} > 0)) || presets=(x86_64 aarch64 armhf)
# dpkg-shlibdeps reads the dependencies of a cross build's tools from the target's own packages
# of the libraries they link.
for preset in "${presets[@]}"; do
    case $preset in
        aarch64) foreign=arm64 ;;
        armhf) foreign=armhf ;;
        *) continue ;;
    esac
    kravlon_ensure_architectures "$foreign" &&
        kravlon_ensure_packages "libc6:$foreign" "libstdc++6:$foreign" "libgcc-s1:$foreign" || exit 1
done
scratch=$(mktemp -d)
installed=0
failures=0

fail() {
    echo "check-packages: FAIL: $*" >&2
    failures=$((failures + 1))
}

as_root() {
    if ((EUID == 0)); then
        "$@"
    else
        sudo "$@"
    fi
}

cleanup() {
    if ((installed)); then
        as_root env DEBIAN_FRONTEND=noninteractive dpkg --purge kravlon-tools kravlon >/dev/null ||
            echo "check-packages: could not purge kravlon-tools and kravlon" >&2
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The highest GLIBC_x.y symbol version an ELF file needs, e.g. 2.35.
glibc_needed() {
    readelf -W --dyn-syms "$1" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1
}

# The version in "NAME (>= VERSION)" of a Depends field, or nothing.
minimum_of() {
    local name=$1 depends=$2
    tr ',' '\n' <<<"$depends" | sed -n "s/^ *$name *(>= *\([^)]*\)).*/\1/p" | head -n 1
}

# Checks one package file: its fields; that every regular file in it matches `allowed` (an
# extended regular expression over the archive's paths) and that it holds each of `required`,
# each an ELF file for `machine`.
check_package() {
    local deb=$1 package=$2 version=$3 arch=$4 machine=$5 allowed=$6
    shift 6
    local required=("$@")
    [[ -f $deb ]] || { fail "$deb was not built"; return 1; }
    local field
    field=$(dpkg-deb -f "$deb" Package)
    [[ $field == "$package" ]] || fail "$deb: Package '$field', expected '$package'"
    field=$(dpkg-deb -f "$deb" Version)
    [[ $field == "$version" ]] || fail "$deb: Version '$field', expected '$version'"
    field=$(dpkg-deb -f "$deb" Architecture)
    [[ $field == "$arch" ]] || fail "$deb: Architecture '$field', expected '$arch'"
    [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "$deb: no Description"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "$deb: no Maintainer"

    local contents stray
    contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}')
    stray=$(grep -Ev "$allowed" <<<"$contents" || true)
    [[ -z $stray ]] || fail "$deb: files out of place: $(echo $stray)"

    local unpacked=$scratch/unpacked/$(basename "$deb" .deb)
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    local file found
    for file in "${required[@]}"; do
        grep -qxF "$file" <<<"$contents" || { fail "$deb: lacks $file"; continue; }
        found=$(readelf -h "$unpacked/$file" 2>/dev/null | awk -F': *' '/Machine:/ {print $2}')
        [[ $found == *"$machine"* ]] || fail "$deb: $file is for '$found', expected '$machine'"
    done
}

check_preset() {
    local preset=$1 build=build/$1
    [[ -f $build/CMakeCache.txt ]] || { fail "$build is not configured"; return; }
    local version arch machine vst3_arch
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    case $preset in
        x86_64) arch=amd64 machine=X86-64 vst3_arch=x86_64-linux ;;
        aarch64) arch=arm64 machine=AArch64 vst3_arch=aarch64-linux ;;
        armhf) arch=armhf machine=ARM vst3_arch=armv7l-linux ;;
        *) fail "no Debian architecture known for preset $preset"; return ;;
    esac
    echo "check-packages: $preset: cpack in $build"
    rm -rf "$build/packages"
    (cd "$build" && cpack >"$scratch/cpack-$preset.log" 2>&1) ||
        { cat "$scratch/cpack-$preset.log" >&2; fail "$preset: cpack failed"; return; }

    local plugin_deb=$build/packages/kravlon_${version}_$arch.deb
    local tools_deb=$build/packages/kravlon-tools_${version}_$arch.deb
    local vst3_module=./usr/lib/vst3/kravlon.vst3/Contents/$vst3_arch/kravlon.so
    # The editors, beside the LV2, VST 3 and CLAP modules, where the target has them.
    local editors=()
    [[ -f $build/bundles/kravlon.lv2/kravlon-editor.so ]] &&
        editors=(./usr/lib/lv2/kravlon.lv2/kravlon-editor.so "${vst3_module%/*}/kravlon-editor.so"
            ./usr/lib/clap/kravlon-editor.so)
    check_package "$plugin_deb" kravlon "$version" "$arch" "$machine" \
        '^\./usr/lib/(vst|vst3|lv2|clap)/' ./usr/lib/vst/kravlon.so "$vst3_module" \
        ./usr/lib/clap/kravlon.clap "${editors[@]}" || return
    grep -qxF ./usr/lib/vst3/kravlon.vst3/Contents/Resources/moduleinfo.json \
        <<<"$(dpkg-deb --contents "$plugin_deb" | awk '{print $6}')" ||
        fail "$plugin_deb: lacks the VST 3 bundle's moduleinfo.json"
    # The 32-bit ARM module's second folder name, for hosts that look in arm-linux.
    if [[ $preset == armhf ]]; then
        grep -qxF "./usr/lib/vst3/kravlon.vst3/Contents/arm-linux -> $vst3_arch" \
            <<<"$(dpkg-deb --contents "$plugin_deb" | awk '$1 ~ /^l/ {print $6, $7, $8}')" ||
            fail "$plugin_deb: lacks the link Contents/arm-linux -> $vst3_arch"
    fi
    local tools=() tool
    for tool in "$build"/host/kravlon-*; do
        # The build-only helpers are not installed.
        [[ $tool == */kravlon-docs-data || $tool == */kravlon-samples ]] ||
            tools+=("./usr/bin/$(basename "$tool")")
    done
    check_package "$tools_deb" kravlon-tools "$version" "$arch" "$machine" '^\./usr/bin/' \
        "${tools[@]}" || return

    # The module's C library needs against the plug-in package's Depends.
    local depends needed declared
    depends=$(dpkg-deb -f "$plugin_deb" Depends)
    needed=$( (glibc_needed "$build/product/kravlon.so"
        glibc_needed "$scratch/unpacked/kravlon_${version}_$arch/$vst3_module"
        glibc_needed "$build/bundles/kravlon.clap") | sort -V | tail -n 1)
    declared=$(minimum_of libc6 "$depends")
    if [[ -z $declared ]] || ! dpkg --compare-versions "$declared" ge "$needed"; then
        fail "$plugin_deb: Depends '$depends' does not cover the module's GLIBC_$needed"
    fi
    echo "check-packages: $preset: kravlon needs GLIBC_$needed, Depends: $depends"

    # The tools: on the plug-in package of the same version, and on the package of every
    # library they link.
    depends=$(dpkg-deb -f "$tools_deb" Depends)
    [[ $depends == *"kravlon (= $version)"* ]] ||
        fail "$tools_deb: Depends '$depends' lacks 'kravlon (= $version)'"
    local library package
    for library in $(for tool in "${tools[@]}"; do
        readelf -d "$scratch/unpacked/kravlon-tools_${version}_$arch/$tool" |
            sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
    done | sort -u); do
        case $library in
            libc.so.* | libm.so.* | ld-linux*) package=libc6 ;;
            libstdc++.so.*) package=libstdc++6 ;;
            libgcc_s.so.*) package=libgcc-s1 ;;
            libsndfile.so.1) package=libsndfile1 ;;
            *) package=$(dpkg-query -S "*/$library" 2>/dev/null | grep ":$arch:" | head -n 1 |
                cut -d: -f1) ;;
        esac
        [[ -n $package && $depends == *"$package"* ]] ||
            fail "$tools_deb: links $library but Depends '$depends' lacks its package"
    done
    echo "check-packages: $preset: kravlon-tools Depends: $depends"
}

# Installs the amd64 packages, renders through the installed plug-in and checks it is the
# installed module that was loaded, and that it renders exactly as the build tree's.
check_installed() {
    local build=build/x86_64 version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    if [[ $(dpkg --print-architecture) != amd64 ]]; then
        echo "check-packages: not an amd64 machine: install test skipped"
        return
    fi
    if dpkg-query -W -f='${db:Status-Status}' kravlon kravlon-tools 2>/dev/null | grep -q installed; then
        echo "check-packages: kravlon is already installed here: install test skipped"
        return
    fi
    if ((EUID != 0)) && ! command -v sudo >/dev/null; then
        echo "check-packages: not root and no sudo: install test skipped"
        return
    fi
    installed=1
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "./$build/packages/kravlon_${version}_amd64.deb" \
        "./$build/packages/kravlon-tools_${version}_amd64.deb" </dev/null >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "installing the amd64 packages failed"; return; }

    local describe
    describe=$(env -u KRAVLON_PLUGIN /usr/bin/kravlon-describe) ||
        { fail "the installed kravlon-describe failed"; return; }
    grep -qx 'module: /usr/bin/../lib/vst/kravlon.so' <<<"$describe" ||
        fail "the installed kravlon-describe did not find /usr/lib/vst/kravlon.so: $(head -n 1 <<<"$describe")"

    mkdir -p "$scratch/installed" "$scratch/built"
    (cd "$scratch" && env -u KRAVLON_PLUGIN LD_DEBUG=files /usr/bin/kravlon-render \
        --program "Warm Tube" --out installed >render.log 2>loader.log) ||
        { cat "$scratch/render.log" >&2; fail "the installed kravlon-render failed"; return; }
    grep -q 'file=/usr/bin/../lib/vst/kravlon.so' "$scratch/loader.log" ||
        fail "the installed kravlon-render did not load /usr/lib/vst/kravlon.so"
    "$(cat "$build/kravlon-render.path")" --plugin "$build/product/kravlon.so" \
        --program "Warm Tube" --out "$scratch/built" >/dev/null ||
        { fail "the build tree's kravlon-render failed"; return; }
    local rendered
    rendered=$(cd "$scratch/installed" && ls)
    [[ -n $rendered ]] || { fail "the installed kravlon-render wrote nothing"; return; }
    for file in $rendered; do
        cmp -s "$scratch/installed/$file" "$scratch/built/$file" ||
            fail "$file from the installed plug-in differs from the build tree's"
    done
    echo "check-packages: installed amd64 packages render $(echo $rendered) through /usr/lib/vst/kravlon.so"
    # The installed tool through each installed format: the same samples.
    local format reference=
    for format in /usr/lib/vst/kravlon.so /usr/lib/vst3/kravlon.vst3 /usr/lib/lv2/kravlon.lv2; do
        (cd "$scratch" && /usr/bin/kravlon-render --plugin "$format" --effect Tube --tail 0 \
            --out "formats/${format##*.}" >/dev/null) ||
            { fail "the installed kravlon-render failed through $format"; continue; }
        reference=${reference:-$scratch/formats/${format##*.}/render.wav}
        cmp -s "$reference" "$scratch/formats/${format##*.}/render.wav" ||
            fail "the installed kravlon-render through $format differs from the VST 2 module"
    done
    echo "check-packages: the installed kravlon-render gives the same samples through the installed VST 2, VST 3 and LV2 plug-ins"
    cmp -s /usr/lib/vst3/kravlon.vst3/Contents/x86_64-linux/kravlon.so \
        "$build/bundles/kravlon.vst3/Contents/x86_64-linux/kravlon.so" ||
        fail "the installed VST 3 bundle does not hold the build tree's module"
    cmp -s /usr/lib/clap/kravlon.clap "$build/bundles/kravlon.clap" ||
        fail "the installed /usr/lib/clap/kravlon.clap is not the build tree's module"
}

for preset in "${presets[@]}"; do
    check_preset "$preset"
done
for preset in "${presets[@]}"; do
    if [[ $preset == x86_64 ]]; then
        if ((install_test)); then
            check_installed
        else
            echo "check-packages: install test skipped (pass --install, or CI=true)"
        fi
    fi
done

if ((failures)); then
    echo "check-packages: FAIL ($failures)"
    exit 1
fi
echo "check-packages: OK"
