#!/usr/bin/env bash
# Checks a built plug-in module: its only defined exported dynamic symbols are the entry points
# given (those of its format's line in cmake/formats.cmake; scripts/test-all.sh passes them
# from the build's formats.tsv), and it needs nothing but the C library, the C math library and
# the target's dynamic loader; on ARM, also that no fused multiply-add is a library call.
# Works for every ELF target we build, since readelf reads foreign architectures.
# Usage: scripts/check-binary.sh path/to/module entry-symbol[,entry-symbol...]
set -euo pipefail

if [[ $# -ne 2 || -z $2 ]]; then
    echo "usage: $0 path/to/module entry-symbol[,entry-symbol...]" >&2
    exit 2
fi
module=$1
entries=$(tr ',' '\n' <<<"$2" | sort -u)
if [[ ! -f $module ]]; then
    echo "check-binary: FAIL: no such file: $module" >&2
    exit 1
fi

failures=0
fail() {
    echo "check-binary: FAIL: $*" >&2
    failures=$((failures + 1))
}

header=$(readelf -h -W "$module") || { echo "check-binary: FAIL: not an ELF file: $module" >&2; exit 1; }
type=$(awk -F': *' '/^ *Type:/ {print $2}' <<<"$header")
machine=$(awk -F': *' '/^ *Machine:/ {print $2}' <<<"$header")
flags=$(awk -F': *' '/^ *Flags:/ {print $2}' <<<"$header")

case $machine in
    *X86-64*) target=x86_64; loader=ld-linux-x86-64.so.2 ;;
    AArch64) target=aarch64; loader=ld-linux-aarch64.so.1 ;;
    ARM) target=armhf; loader=ld-linux-armhf.so.3 ;;
    *) fail "unexpected machine '$machine'"; target=unknown; loader=none ;;
esac
echo "check-binary: $module ($target, $machine)"

[[ $type == DYN* ]] || fail "not a shared object (type '$type')"
if [[ $target == armhf && $flags != *hard-float* ]]; then
    fail "32-bit ARM module is not built for the hard-float ABI (flags '$flags')"
fi

# Defined dynamic symbols that other objects can bind to: global, weak or unique binding,
# default or protected visibility, any section index except UND.
exported=$(readelf --dyn-syms -W "$module" | awk '
    $1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && ($6 == "DEFAULT" || $6 == "PROTECTED") && $7 != "UND" {
        name = $8; sub(/@.*/, "", name); print name
    }' | sort -u)
summary() { head -n 20 <<<"$1" | tr '\n' ' '; (($(wc -l <<<"$1") > 20)) && echo -n "..."; true; }
echo "  exported symbols: $(summary "${exported:-<none>}")"
if [[ $exported != "$entries" ]]; then
    fail "exported symbols must be exactly $(summary "$entries"), found $(wc -l <<<"$exported"): $(summary "$exported")"
fi

# On both ARM targets a fused multiply-add is one instruction; an imported fma or fmaf means the
# module was built without the FPU flags of its toolchain file.
if [[ $target == aarch64 || $target == armhf ]]; then
    fma_imports=$(readelf --dyn-syms -W "$module" | awk '
        $1 ~ /^[0-9]+:$/ && $7 == "UND" { name = $8; sub(/@.*/, "", name); print name }' |
        grep -E '^fmaf?$' || true)
    if [[ -n $fma_imports ]]; then
        fail "imports $(tr '\n' ' ' <<<"$fma_imports")from the C library; fused multiply-adds must be instructions"
    fi
fi

needed=$(readelf -d -W "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
echo "  needed libraries: $(summary "${needed:-<none>}")"
while read -r library; do
    [[ -z $library ]] && continue
    case $library in
        libc.so.6 | libm.so.6 | "$loader") ;;
        *) fail "needs '$library'; only libc.so.6, libm.so.6 and $loader are allowed" ;;
    esac
done <<<"$needed"

if ((failures > 0)); then
    echo "check-binary: FAIL: $module ($failures problem(s))" >&2
    exit 1
fi
echo "check-binary: OK: $module"
