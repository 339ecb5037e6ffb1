#!/usr/bin/env bash
# Times Kravlon against a peer in one invocation, interleaved: ROUNDS rounds, each running
# kravlon-benchmark (our VST 2 host, blocks of 64 and 512) on every module given, each with the
# peer as its reference, pinned to one core. Prints, per module and case, the minimum over the
# rounds at blocks of 512 (and 64) and the spread of the rounds' minima at 512, then the peer's
# time per frame divided by that of the costliest effect and by that of "Link".
# Usage: scripts/time-against-peer.sh [--cpu N] [--rounds K] [--repeats R] [--seconds S]
#                                     [--reference PATH] [MODULE...]
#   MODULE     a Kravlon VST 2 module (default: build/x86_64/product/kravlon.so)
#   --reference the peer (default: Debian's ZamTube, package zam-plugins, installed when
#               missing; mono)
# Builds nothing: build the x86_64 preset first.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# shellcheck source=scripts/lib/packages.sh
source "$repo/scripts/lib/packages.sh"

cpu=$(($(nproc) - 1))
rounds=9
repeats=5
seconds=1
reference=/usr/lib/vst/ZamTube-vst.so
modules=()
while (($#)); do
    case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --reference) reference=$2; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "time-against-peer: unknown option $1" >&2; exit 2 ;;
    *) modules+=("$1"); shift ;;
    esac
done
((${#modules[@]})) || modules=(build/x86_64/product/kravlon.so)
[[ $reference != /usr/lib/vst/ZamTube-vst.so ]] || kravlon_ensure_packages zam-plugins
if [[ ! -f $reference ]]; then
    echo "time-against-peer: no peer at $reference (apt-get install zam-plugins)" >&2
    exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for ((r = 1; r <= rounds; r++)); do
    for m in "${!modules[@]}"; do
        taskset -c "$cpu" build/x86_64/bench/kravlon-benchmark --plugin "${modules[m]}" \
            --reference "$reference" --repeats "$repeats" --seconds "$seconds" |
            sed -n "s/^\([^|]*[^ |]\) *| *\([0-9][0-9.]*\) [^|]*| *\([0-9][0-9.]*\) .*/$m|\1|\3|\2/p" \
                >>"$log"
    done
done

echo "x86_64 ($(lscpu | sed -n 's/^Model name: *//p'), core $cpu): ns per frame, minimum of $rounds"
echo "rounds of $repeats runs of $seconds s of audio; blocks of 512 (64) [spread of the rounds]"
peer=$(basename "$reference")
for m in "${!modules[@]}"; do
    echo
    echo "${modules[m]}"
    awk -F'|' -v m="$m" -v peer="$peer" '
        $1 == m {
            if (!($2 in low)) { order[++n] = $2; low[$2] = $3; high[$2] = $3; low64[$2] = $4 }
            if ($3 < low[$2]) low[$2] = $3
            if ($3 > high[$2]) high[$2] = $3
            if ($4 < low64[$2]) low64[$2] = $4
        }
        END {
            for (k = 1; k <= n; k++) {
                c = order[k]
                printf "  %-20s %7.1f (%7.1f) [%.1f-%.1f]\n", c, low[c], low64[c], low[c], high[c]
                if (c != "Link" && c != "Idle" && c != peer && low[c] > worst) {
                    worst = low[c]; costliest = c
                }
            }
            printf "  %s / costliest (%s): %.2f; %s / Link: %.3f\n", peer, costliest,
                low[peer] / worst, peer, low[peer] / low["Link"]
        }' "$log"
done
