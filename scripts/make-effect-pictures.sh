#!/usr/bin/env bash
# Draws every effect from the built x86_64 plug-in's own output: for each, a picture with its
# input-to-output curve at three amounts and the spectrum of a 100 Hz sine through it, and a
# thumbnail; and the README's tables of parameters and programs, read from the plug-in.
#
# Usage: scripts/make-effect-pictures.sh          pictures into docs/effects/, tables into README.md
#        scripts/make-effect-pictures.sh --check  draws them all into a temporary folder only,
#            and checks that README.md's tables match the plug-in and that it shows a picture
#            in docs/effects/ of every effect (what CI runs: the tree stays untouched)
# Builds what it needs (preset x86_64) and installs gnuplot and FFTW when they are missing.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh

check=0
case ${1:-} in
    "") ;;
    --check) check=1 ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

kravlon_ensure_packages cmake ninja-build g++ pkg-config gnuplot-nox libfftw3-dev
build=build/x86_64
# Configured again, since the build folder may predate FFTW's installation.
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target kravlon kravlon-docs-data >/dev/null
tool=$build/host/kravlon-docs-data
plugin=$build/product/kravlon.so

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=docs/effects
((check)) && out=$scratch/pictures
mkdir -p "$out"
"$tool" --plugin "$plugin" effects "$scratch"

# "808 Purr" -> 808-purr
slug() { tr '[:upper:] ' '[:lower:]-' <<<"$1"; }

while IFS=$'\t' read -r index name; do
    file=$(slug "$name")
    gnuplot <<EOF
set terminal pngcairo size 1200,460 font "Sans,10"
set output "$out/$file.png"
set multiplot layout 1,2 title "$name" font "Sans,14"
set grid
set key bottom right opaque box width 1
set title "Input to output: a ramp from -1 to 1 (50 Hz triangle), settled"
set xlabel "input"
set ylabel "output"
set xrange [-1:1]
set yrange [-1.1:1.1]
plot "$scratch/curve-$index.txt" using 1:2 with lines lw 2 title "amount 25 %", \
     "" using 1:3 with lines lw 2 title "amount 50 %", \
     "" using 1:4 with lines lw 2 title "amount 100 %"
set title "Spectrum of a 100 Hz sine at -6 dBFS, amount 100 %"
set xlabel "frequency (Hz)"
set ylabel "level (dBFS)"
set logscale x
set xrange [20:20000]
set yrange [-140:0]
set key off
plot "$scratch/spectrum-$index.txt" using 1:2 with lines lw 1 lc rgb "#204a87"
unset multiplot
set output "$out/$file-thumb.png"
set terminal pngcairo size 240,90
set multiplot layout 1,2 margins 0.02,0.98,0.04,0.96 spacing 0.04,0
unset title
unset xlabel
unset ylabel
unset tics
unset grid
unset logscale x
set xrange [-1:1]
set yrange [-1.1:1.1]
plot "$scratch/curve-$index.txt" using 1:4 with lines lw 2 lc rgb "#c00000"
set logscale x
set xrange [20:20000]
set yrange [-120:0]
plot "$scratch/spectrum-$index.txt" using 1:2 with lines lw 1 lc rgb "#204a87"
unset multiplot
EOF
    echo "make-effect-pictures: $out/$file.png"
done <"$scratch/effects.txt"

# The README's tables sit between marker lines: <!-- NAME table --> and <!-- end NAME table -->.
tables_ok=1
for table in parameters programs; do
    "$tool" --plugin "$plugin" "$table" >"$scratch/$table.md"
    begin="<!-- $table table -->"
    end="<!-- end $table table -->"
    awk -v begin="$begin" -v end="$end" -v table="$scratch/$table.md" '
        $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
        $0 == end { skip = 0 }
        !skip { print }' README.md >"$scratch/README.md"
    grep -qxF "$begin" README.md || { echo "make-effect-pictures: README.md lacks '$begin'" >&2; exit 1; }
    if ((check)); then
        if ! cmp -s README.md "$scratch/README.md"; then
            echo "make-effect-pictures: FAIL: README.md's $table table differs from the plug-in's:" >&2
            diff README.md "$scratch/README.md" >&2 || true
            tables_ok=0
        fi
    else
        cp "$scratch/README.md" README.md
    fi
done

if ((check)); then
    missing=0
    while IFS=$'\t' read -r index name; do
        for picture in "$(slug "$name").png" "$(slug "$name")-thumb.png"; do
            if [[ ! -s docs/effects/$picture ]] || ! grep -qF "docs/effects/$picture" README.md; then
                echo "make-effect-pictures: FAIL: docs/effects/$picture missing or not in README.md" >&2
                missing=1
            fi
        done
    done <"$scratch/effects.txt"
    ((tables_ok && !missing)) || exit 1
fi
echo "make-effect-pictures: OK"
