#!/usr/bin/env bash
# Checks the LV2 editor in a real host, jalv.gtk3, under a virtual X server (Xvfb) with a JACK
# server on its dummy driver, driving the mouse with xdotool and taking pictures with
# ImageMagick's import:
#   1. jalv.gtk3 opens the editor within 5 s, and its picture is the stored one;
#   2. a click on an effect tile and a drag on the "Mix" knob change the "effect" and "mix"
#      ports, as jalv's saved state reports them, and so do keys on the focused knob and a
#      typed value;
#   3. values jalv sets at start (-c SYMBOL=VALUE) are drawn: the picture is the stored one;
#   4. a preset chosen from jalv's Presets menu redraws the editor: its picture then equals
#      that of an editor started with the preset's values;
#   5. opening and closing the editor 50 times leaves no descriptor, thread or memory behind
#      (kravlon-editor-cycle, alone and under valgrind: what is lost after 12 rounds is what
#      is lost after 2, fontconfig's and cairo's caches for the process);
#   6. the VST 3 editor in our VST 3 host (kravlon-vst3-editor-host): the host's values drawn
#      as in jalv, a click and a drag sent as edits, the levels of a processed sine in the
#      meters, 50 openings without a leftover;
#   7. the VST 3 and CLAP editors in Carla's backend built with X11 (once per machine,
#      scripts/lib/hosts.sh): opened with carla_show_custom_ui, a drag changes the parameter
#      Carla reads back, and a value set through carla_set_parameter_value is drawn and not
#      written back; the CLAP editor shown and hidden 50 times leaves no descriptor or thread
#      behind (tests/hosts/carla_editor_check.py);
#   8. the CLAP editor in our CLAP host (kravlon-clap-editor-host): the levels of a processed
#      sine in the meters, 50 openings without a leftover, alone and under valgrind.
# Pictures that differ are kept in the work folder, whose name is printed.
# Usage: scripts/check-editor.sh [--update-pictures]   (builds the x86_64 preset's targets)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/lib/packages.sh
source scripts/lib/hosts.sh
kravlon_ensure_packages cmake ninja-build g++ pkg-config "lv2-dev:$(dpkg --print-architecture)" \
    libcairo2-dev libx11-dev fonts-dejavu-core xvfb xdotool imagemagick x11-utils jalv jackd2 \
    valgrind python3 || exit 1

update=0
case ${1:-} in
    "") ;;
    --update-pictures) update=1 ;;
    *) echo "usage: $0 [--update-pictures]" >&2; exit 2 ;;
esac

build=build/x86_64
cmake --preset x86_64 >/dev/null &&
    cmake --build --preset x86_64 --target kravlon_lv2_module kravlon_lv2_editor \
        kravlon-editor-cycle kravlon_vst3_module kravlon_vst3_editor \
        kravlon-vst3-editor-host kravlon_clap_module kravlon_clap_editor \
        kravlon-clap-editor-host >/dev/null || { echo "check-editor: FAIL: cannot build" >&2; exit 1; }
bundle=$repo/$build/bundles/kravlon.lv2
uri=urn:morvantik:kravlon
pictures=tests/editor/reference
# A picture may differ from the stored one where text is antialiased differently by another
# FreeType: by this many pixels beyond a 10 % step, of 400000.
tolerance=600

work=$(mktemp -d /tmp/kravlon-editor-check.XXXXXX)
failures=0
fail() {
    echo "check-editor: FAIL: $*" >&2
    failures=$((failures + 1))
}
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    ((failures == 0)) && rm -rf "$work"
}
trap cleanup EXIT

# The virtual screen, on the first free display; -noreset keeps it from restarting (and
# refusing connections meanwhile) each time its last client leaves.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
export JACK_DEFAULT_SERVER=kravlon-editor-$$ JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
sleep 1
# Only our bundle, wherever else LV2 bundles are installed.
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/kravlon.lv2"
export LV2_PATH=$work/lv2
# GTK keeps its settings in memory: no session bus here.
export GSETTINGS_BACKEND=memory
echo "check-editor: display $DISPLAY, work folder $work"

jalv_pid=""
editor=""
# Starts jalv.gtk3 with the given options; sets $editor to the editor's window once shown and
# fails when that takes more than 5 s.
start_jalv() {
    local start=$EPOCHREALTIME
    jalv.gtk3 "$@" "$uri" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!
    editor=""
    while [[ -z $editor ]] && kill -0 "$jalv_pid" 2>/dev/null; do
        editor=$(xdotool search --classname '^kravlon-editor$' 2>/dev/null | head -n1)
        [[ -n $editor ]] && break
        if (($(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print (b - a > 10) }'))); then
            break
        fi
        sleep 0.05
    done
    local seconds
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    if [[ -z $editor ]]; then
        fail "jalv.gtk3 $* showed no editor:"$'\n'"$(cat "$work/jalv.log")"
        return 1
    fi
    echo "check-editor: jalv.gtk3 $* showed the editor after $seconds s"
    (($(awk -v s="$seconds" 'BEGIN { print (s <= 5) }'))) ||
        fail "the editor took $seconds s to open (at most 5)"
    return 0
}
stop_jalv() {
    [[ -n $jalv_pid ]] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
    jalv_pid=""
}
# The editor's picture once it has settled (the curves are measured in the background).
shoot() {
    local out=$1 previous=$work/previous.png
    rm -f "$previous"
    for _ in $(seq 40); do
        sleep 0.25
        # import waits for ever on a window that closes under it.
        timeout 10 import -window "$editor" "$out" 2>/dev/null || continue
        if [[ -f $previous ]] && [[ $(compare -metric AE "$out" "$previous" null: 2>&1) == 0 ]]; then
            return 0
        fi
        cp "$out" "$previous"
    done
    return 0
}
# How many pixels of two pictures differ by more than a 10 % step.
differing() {
    compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | awk '{ print int($1) }'
}
# The same, outside the level meters: an effect that makes noise of its own ("Radio Fry")
# moves the output meter even in silence.
differing_but_meters() {
    local a=$work/masked-a.png b=$work/masked-b.png
    convert "$1" -fill black -draw "rectangle 700,60 790,250" "$a"
    convert "$2" -fill black -draw "rectangle 700,60 790,250" "$b"
    differing "$a" "$b"
}
# Compares the picture with the stored one, or stores it with --update-pictures.
matches_stored() {
    local picture=$1 name=$2
    if ((update)); then
        cp "$picture" "$pictures/$name.png"
        echo "check-editor: stored $pictures/$name.png"
        return
    fi
    local count
    count=$(differing "$picture" "$pictures/$name.png")
    echo "check-editor: $name: $count pixels differ from $pictures/$name.png"
    ((count <= tolerance)) || fail "$name differs from $pictures/$name.png ($count pixels; see $picture)"
}
# Saves jalv's state through its File menu into folder $1 (jalv.gtk3 reads no commands).
save_state() {
    local folder=$1 dialog=""
    xdotool mousemove 19 12 click 1
    sleep 0.5
    xdotool mousemove 45 37 click 1
    for _ in $(seq 40); do
        dialog=$(xdotool search --onlyvisible --name '^Save State$' 2>/dev/null | head -n1)
        [[ -n $dialog ]] && break
        sleep 0.1
    done
    [[ -n $dialog ]] || { fail "jalv's Save State dialog did not open"; return 1; }
    sleep 0.5
    xdotool windowfocus "$dialog" 2>/dev/null
    sleep 0.3
    xdotool type --window "$dialog" --delay 10 "$folder"
    sleep 0.2
    xdotool key --window "$dialog" Return
    local saved=0
    for _ in $(seq 40); do
        [[ -s $folder/state.ttl ]] && { saved=1; break; }
        sleep 0.1
    done
    ((saved)) || { fail "jalv saved no state into $folder"; return 1; }
    # The dialog lies over the editor until it is gone: a click before then would land on it.
    for _ in $(seq 100); do
        [[ -z $(xdotool search --onlyvisible --name '^Save State$' 2>/dev/null) ]] && break
        sleep 0.1
    done
    sleep 0.3
    return 0
}
# The value of port $2 in the saved state $1.
port_value() {
    awk -v symbol="\"$2\"" '$1 == "lv2:symbol" && $2 == symbol { found = 1; next }
                            found && $1 == "pset:value" { print $2; exit }' "$1"
}
# The -c options that set every parameter port to its value in the saved state $1.
controls_of() {
    awk '$1 == "lv2:symbol" { gsub(/"/, "", $2); symbol = $2; next }
         $1 == "pset:value" && symbol != "" {
             if (symbol != "enabled") { print "-c"; print symbol "=" $2 }
             symbol = ""
         }' "$1"
}

# 1 and 2: the defaults; a click on "Stutter Drive" (the tile at column 2, row 4) and a drag
# of "Mix" up by 40 units, a fifth of the range.
if start_jalv; then
    shoot "$work/default.png"
    matches_stored "$work/default.png" jalv-default
    xdotool mousemove --window "$editor" 190 307 click 1
    sleep 0.3
    xdotool mousemove --window "$editor" 643 300 mousedown 1
    for y in 290 280 270 260; do
        sleep 0.05
        xdotool mousemove --window "$editor" 643 "$y"
    done
    xdotool mouseup 1
    sleep 0.5
    if save_state "$work/clicked"; then
        effect=$(port_value "$work/clicked/state.ttl" effect)
        mix=$(port_value "$work/clicked/state.ttl" mix)
        echo "check-editor: after the click and the drag, jalv has effect = $effect, mix = $mix"
        [[ $effect == 13.0 ]] || fail "the click on \"Stutter Drive\" left effect at $effect, not 13"
        (($(awk -v m="$mix" 'BEGIN { print (m > 69.5 && m < 70.5) }'))) ||
            fail "the drag on \"Mix\" left it at $mix, not 70"
    fi
    # The keyboard on the focused control: End puts "Output" at its top; Tab moves to "Mix",
    # where a typed value is taken with Return.
    xdotool mousemove --window "$editor" 547 300 click 1
    sleep 0.3
    xdotool key End
    sleep 0.2
    xdotool key Tab
    xdotool type --delay 20 "33"
    xdotool key Return
    sleep 0.5
    if save_state "$work/keys"; then
        output=$(port_value "$work/keys/state.ttl" output)
        mix=$(port_value "$work/keys/state.ttl" mix)
        echo "check-editor: after End, Tab and \"33\" Return, jalv has output = $output, mix = $mix"
        [[ $output == 12.0 ]] || fail "End on \"Output\" left it at $output, not 12"
        [[ $mix == 33.0 ]] || fail "typing 33 into \"Mix\" left it at $mix"
    fi
    stop_jalv
fi

# 3: values the host sets at start.
if start_jalv -c mode=1 -c effect=9 -c amt1=50 -c amt10=75 -c amt16=30 -c output=-6; then
    shoot "$work/host-values.png"
    matches_stored "$work/host-values.png" jalv-host-values
    stop_jalv
fi

# 4: the first preset of jalv's Presets > Factory menu, over settings no preset has, then an
# editor started with the values jalv then holds. The menu is taller than the 768 pixels of
# the screen, so it starts at its top, whatever the order lilv lists the presets in.
if start_jalv -c effect=3 -c mix=10 -c output=7; then
    shoot "$work/before-preset.png"
    xdotool mousemove 70 12 click 1
    sleep 0.5
    xdotool mousemove 93 88 click 1
    sleep 0.7
    xdotool mousemove 300 33
    sleep 0.3
    xdotool click 1
    shoot "$work/preset.png"
    save_state "$work/preset"
    stop_jalv
    if [[ -s $work/preset/state.ttl ]]; then
        mapfile -t controls < <(controls_of "$work/preset/state.ttl")
        count=$(differing_but_meters "$work/preset.png" "$work/before-preset.png")
        ((count > 0)) || fail "the editor did not change with the preset"
        if start_jalv "${controls[@]}"; then
            shoot "$work/preset-values.png"
            count=$(differing_but_meters "$work/preset.png" "$work/preset-values.png")
            echo "check-editor: preset from the menu: $count pixels differ from the editor" \
                "started with its values"
            ((count == 0)) || fail "the editor after the preset differs from one started with its values"
            stop_jalv
        fi
    fi
fi

# 6: the VST 3 editor in kravlon-vst3-editor-host (our VST 3 host with an X11 frame and run
# loop): values the host sets are drawn as jalv's are, a click and a drag reach the host
# through the component handler, and opening and closing leaves nothing behind.
vst3_host=$build/tests/kravlon-vst3-editor-host
vst3_bundle=$repo/$build/bundles/kravlon.vst3
vst3_arch=$(basename "$(dirname "$(ls "$vst3_bundle"/Contents/*-linux/kravlon.so)")")
# Starts the host for $1 seconds with the given ID=PLAIN settings; sets $editor.
start_vst3() {
    local seconds=$1
    shift
    "$vst3_host" "$vst3_bundle" "$vst3_arch" "$seconds" "$@" >"$work/vst3.log" 2>&1 &
    jalv_pid=$!
    editor=""
    for _ in $(seq 100); do
        editor=$(awk '$1 == "window" { print $2 }' "$work/vst3.log")
        [[ -n $editor ]] && break
        sleep 0.05
    done
    [[ -n $editor ]] || fail "the VST 3 host showed no editor:"$'\n'"$(cat "$work/vst3.log")"
    [[ -n $editor ]]
}
vst3_value() {
    awk -v id="$1" '$1 == "value" && $2 == id { print $3 }' "$work/vst3.log"
}
# The registry's indices: 0 output, 1 effect, 2 mode, 3 mix, 4 to 19 the amounts.
if start_vst3 4 0=-6 1=9 2=1 4=50 13=75 19=30; then
    sleep 1.5
    shoot "$work/vst3-host-values.png"
    count=$(differing "$work/vst3-host-values.png" "$pictures/jalv-host-values.png")
    echo "check-editor: VST 3, values the host set: $count pixels differ from jalv's picture"
    ((count <= tolerance)) || fail "the VST 3 editor with the host's values differs ($count pixels)"
    wait "$jalv_pid"
fi
if start_vst3 4; then
    sleep 1
    xdotool mousemove --window "$editor" 190 307 click 1
    sleep 0.3
    xdotool mousemove --window "$editor" 643 300 mousedown 1
    for y in 290 280 270 260; do
        sleep 0.05
        xdotool mousemove --window "$editor" 643 "$y"
    done
    xdotool mouseup 1
    wait "$jalv_pid"
    edits=$(awk '$1 == "edits" { print $2 }' "$work/vst3.log")
    echo "check-editor: VST 3, after the click and the drag: effect = $(vst3_value 1)," \
        "mix = $(vst3_value 3), $edits edits sent to the host"
    [[ $(vst3_value 1) == 13 ]] || fail "the VST 3 editor's click left effect at $(vst3_value 1)"
    [[ $(vst3_value 3) == 70 ]] || fail "the VST 3 editor's drag left mix at $(vst3_value 3)"
    ((edits > 0)) || fail "the VST 3 editor sent the host no edits"
fi
# The levels the processor reports, with a sine at -6 dB processed all along, in the meters:
# they differ from those of the silent editor.
if start_vst3 3 signal; then
    sleep 1
    shoot "$work/vst3-signal.png"
    wait "$jalv_pid"
    convert "$work/vst3-signal.png" -crop 90x190+700+60 +repage "$work/meters-signal.png"
    convert "$pictures/jalv-default.png" -crop 90x190+700+60 +repage "$work/meters-silent.png"
    count=$(differing "$work/meters-signal.png" "$work/meters-silent.png")
    echo "check-editor: VST 3, a sine processed: $count pixels of the meters differ from silence"
    ((count > 200)) || fail "the VST 3 editor's meters do not show the levels ($count pixels)"
fi
"$vst3_host" "$vst3_bundle" "$vst3_arch" --cycles 50 || fail "the VST 3 editor, 50 rounds"

# 5: opening and closing.
cycle=$build/tests/kravlon-editor-cycle
"$cycle" "$bundle" 50 || fail "kravlon-editor-cycle, 50 rounds"
# The bytes valgrind finds lost for good when the command has run.
lost() {
    valgrind --leak-check=full "$@" 2>&1 |
        awk '/definitely lost:|indirectly lost:/ { gsub(",", "", $4); sum += $4 } END { print sum + 0 }'
}
few=$(lost "$cycle" "$bundle" 2)
many=$(lost "$cycle" "$bundle" 12)
echo "check-editor: under valgrind, $few bytes lost after 2 rounds, $many after 12"
[[ $few == "$many" ]] || fail "opening and closing the editor loses memory: $few bytes after 2 rounds, $many after 12"
few=$(lost "$vst3_host" "$vst3_bundle" "$vst3_arch" --cycles 2)
many=$(lost "$vst3_host" "$vst3_bundle" "$vst3_arch" --cycles 12)
echo "check-editor: VST 3 under valgrind, $few bytes lost after 2 rounds, $many after 12"
[[ $few == "$many" ]] || fail "opening and closing the VST 3 editor loses memory: $few bytes after 2 rounds, $many after 12"

# 8: the CLAP editor in kravlon-clap-editor-host (our CLAP host serving the editor's timer
# and descriptor): the meters with a sine processed, and opening and closing.
clap_host=$build/tests/kravlon-clap-editor-host
clap_module=$repo/$build/bundles/kravlon.clap
"$clap_host" "$clap_module" 3 signal >"$work/clap.log" 2>&1 &
jalv_pid=$!
editor=""
for _ in $(seq 100); do
    editor=$(awk '$1 == "window" { print $2 }' "$work/clap.log")
    [[ -n $editor ]] && break
    sleep 0.05
done
if [[ -n $editor ]]; then
    # One picture while the host runs: the meters keep moving for seconds as the output
    # settles, so shoot would still be taking pictures when the window is gone (and import
    # waits for ever on a window that has gone).
    sleep 1.5
    timeout 10 import -window "$editor" "$work/clap-signal.png" 2>/dev/null
    wait "$jalv_pid" || fail "the CLAP host failed:"$'\n'"$(cat "$work/clap.log")"
    convert "$work/clap-signal.png" -crop 90x190+700+60 +repage "$work/clap-meters-signal.png"
    convert "$pictures/jalv-default.png" -crop 90x190+700+60 +repage "$work/meters-silent.png"
    count=$(differing "$work/clap-meters-signal.png" "$work/meters-silent.png")
    echo "check-editor: CLAP, a sine processed: $count pixels of the meters differ from silence"
    ((count > 200)) || fail "the CLAP editor's meters do not show the levels ($count pixels)"
else
    wait "$jalv_pid"
    fail "the CLAP host showed no editor:"$'\n'"$(cat "$work/clap.log")"
fi
"$clap_host" "$clap_module" --cycles 50 || fail "the CLAP editor, 50 rounds"
few=$(lost "$clap_host" "$clap_module" --cycles 2)
many=$(lost "$clap_host" "$clap_module" --cycles 12)
echo "check-editor: CLAP under valgrind, $few bytes lost after 2 rounds, $many after 12"
[[ $few == "$many" ]] || fail "opening and closing the CLAP editor loses memory: $few bytes after 2 rounds, $many after 12"

# 7: the VST 3 and CLAP editors in Carla.
if carla=$(kravlon_carla x86_64-x11); then
    mkdir -p "$work/carla"
    # Carla's CLAP host prints a line of its own for every timer and descriptor.
    python3 tests/hosts/carla_editor_check.py --carla "$carla" --vst3 "$vst3_bundle" \
        --clap "$clap_module" --work "$work/carla" > >(grep -v '^\[carla\]') \
        2> >(grep -v 'loaded successfully' >"$work/carla.log") ||
        fail "the VST 3 or CLAP editor in Carla (log: $work/carla.log)"
else
    fail "Carla's backend with X11 did not build"
fi

if ((failures > 0)); then
    echo "check-editor: FAIL ($failures problem(s)); pictures in $work" >&2
    exit 1
fi
echo "check-editor: OK"
