# Helpers of the Ardour checks, sourced by scripts/check-ardour-vst3.sh (bash). The caller sets
# $work (a temporary folder with out/), $ardour_lua, $wav_tool and $check (its name for
# messages), and an array `summary` and a flag `failures` for its report.

# Runs one Lua script in Ardour's headless interpreter, bounded: a host that hangs (in loading
# a program, say) fails the check. Prints the script's report lines.
ardour_run() {
    local script=$1 status=0
    shift
    timeout 120 "$ardour_lua" "$script" "$@" </dev/null >"$work/ardour.log" 2>&1 || status=$?
    if ((status != 0)); then
        cat "$work/ardour.log" >&2
        ((status == 124)) && echo "$check: ardour7-lua $1 hung: stopped after 120 s" >&2
        echo "$check: FAIL: ardour7-lua $1 (status $status)" >&2
        exit 1
    fi
    grep -E '^(  |source |FAIL)' "$work/ardour.log" || true
}

# A session at `rate` (made by the VST 2 check's script, which loads no plug-in for it) whose
# region plays the test signal of `frames` samples, written as $work/signal-<rate>.wav too.
ardour_make_session() {
    local dir=$1 rate=$2 frames=$3 session_script=$4
    python3 "$wav_tool" signal "$frames" "$rate" "$work/signal-$rate.wav" "$work/left.wav" \
        "$work/right.wav"
    ardour_run "$session_script" create "$dir" "$frames" "$rate" >"$work/sources.txt"
    local sources
    mapfile -t sources < <(sed -n 's/^source //p' "$work/sources.txt")
    ((${#sources[@]} == 2)) ||
        { cat "$work/sources.txt"; echo "$check: FAIL: no region sources" >&2; exit 1; }
    cp "$work/left.wav" "${sources[0]}"
    cp "$work/right.wav" "${sources[1]}"
    rm -rf "$dir/peaks"
}

# Compares the bounce listed in $work/out/<name>.paths with $work/<name>.wav, sample for sample,
# over `frames`, and records the outcome under `label`.
ardour_compare() {
    local name=$1 label=$2 frames=$3 bounced
    mapfile -t bounced <"$work/out/$name.paths"
    if python3 "$wav_tool" compare "$name" "$work/$name.wav" "${bounced[0]}" "${bounced[1]}" \
        "$frames" >"$work/compare.txt"; then
        summary+=("$(printf '  %-9s ok    %s' "$name" "$label")")
    else
        summary+=("$(printf '  %-9s FAIL  %s' "$name" "$label")")
        failures=1
    fi
    cat "$work/compare.txt"
}
