#!/usr/bin/env python3
"""Runs each of the VST 2 module, the VST 3 bundle, the LV2 bundle and the CLAP module in
Carla's backend (libcarla_standalone2.so, driven through Carla's own Python bindings of its C
API) on a JACK server that is already running (JACK_DEFAULT_SERVER), and checks what a Carla
user meets: the plug-in loads; every parameter's name, range, default and text; "Effect"
stepped by Carla's own step shows the sixteen effects in order; the programs by name with their
values; a saved state loaded into a fresh instance gives the same values and the same samples;
ten rounds of adding and removing; and renders through Carla equal kravlon-render's sample for
sample.

  carla_check.py --carla DIR --vst2 FILE --vst3 DIR --lv2-path DIR --clap FILE --take TOOL \
                 --render TOOL --work DIR --rate HZ --period FRAMES

--carla holds libcarla_standalone2.so and python/ (Carla's bindings); --lv2-path holds
kravlon.lv2 alone; --render is kravlon-render, with the VST 2 module as the reference of every
format. Carla's VST 3 host sends every parameter it ever set again with each block, so a state
set on a running instance is undone by the next block: states are loaded into fresh instances.
Prints one line per check and a summary; exit status 1 when any check failed.
"""
import argparse
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_audio  # noqa: E402

EFFECTS = ["Soft Clip", "Hard Clip", "Tube", "Tape", "Fuzz", "Fold", "Rectify", "Bitcrush",
           "Downsample", "808 Purr", "Crunch", "Destroy", "Demon Vox", "Stutter Drive",
           "Radio Fry", "Blown Speaker"]
MODES = ["Single", "Link"]
CLIENT = "kravlon-carla"
# A setting off every default: "Link" with three effects, the output at -6 dB, whatever
# program the instance started with.
LINK = [("Output", "-6"), ("Mode", "Link"), ("Soft Clip", "0"), ("Tube", "50"), ("Fuzz", "25"),
        ("Blown Speaker", "75")]


def chunk_values(path):
    """(plain, normalized) values of a state chunk written by kravlon-render --state-out."""
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 8)[0]
    position, values = 12, []
    for _ in range(count):
        length = data[position]
        values.append(struct.unpack_from("<ff", data, position + 1 + length))
        position += 1 + length + 8
    return values


class Reference:
    """What the VST 2 module says through kravlon-render: parameters, programs, renders."""

    def __init__(self, render, work):
        self.render_tool = render
        self.work = work
        rows = self.run("--list-params").splitlines()[1:]
        self.params = [row.split("\t") for row in rows]
        self.names = [p[1] for p in self.params]
        self.units = [p[3] for p in self.params]
        self.programs = [row.split("\t", 1)[1] for row in
                         self.run("--list-programs").splitlines()[1:]]

    def run(self, *arguments):
        return subprocess.run([self.render_tool, *arguments], check=True, capture_output=True,
                              text=True).stdout

    def values(self, settings):
        """The (plain, normalized) values after these kravlon-render settings."""
        path = os.path.join(self.work, "reference.state")
        self.run(*settings, "--state-out", path)
        return chunk_values(path)

    def texts(self, settings):
        rows = self.run(*settings, "--list-params").splitlines()[1:]
        return [row.split("\t")[2] for row in rows]

    def plain_range(self, index):
        low, high = self.params[index][4], self.params[index][5]
        if index == 1:
            return 0.0, float(len(EFFECTS) - 1)
        if index == 2:
            return 0.0, 1.0
        return float(low), float(high)

    def renderer(self, settings, period):
        def render(source, output):
            self.run("--block", str(period), "--tail", "0", *settings, source, output)
        return render


def link_settings():
    settings = []
    for name, value in LINK:
        settings += ["--set", "%s=%s" % (name, value)]
    return settings


class Format:
    """How one format appears in Carla."""

    def __init__(self, name, ptype, filename, label, parameters, normalized):
        self.name = name
        self.ptype = ptype
        self.filename = filename
        self.label = label
        self.parameters = parameters  # Carla's parameter count
        self.normalized = normalized  # values 0..1 (VST 2) rather than plain


class Checks:
    def __init__(self, arguments):
        self.args = arguments
        self.work = arguments.work
        self.report = host_audio.Report("check-carla")
        self.reference = Reference(arguments.render, self.work)
        sys.path.insert(0, os.path.join(arguments.carla, "python"))
        import carla_backend
        self.cb = carla_backend
        self.host = carla_backend.CarlaHostDLL(
            os.path.join(arguments.carla, "libcarla_standalone2.so"), False)
        self.host.set_engine_option(carla_backend.ENGINE_OPTION_PROCESS_MODE,
                                    carla_backend.ENGINE_PROCESS_MODE_CONTINUOUS_RACK, "")
        if not self.host.engine_init("JACK", CLIENT):
            raise RuntimeError("Carla's JACK engine did not start: %s"
                               % self.host.get_last_error())
        self.signal = host_audio.test_signal(0.5, arguments.rate)
        self.signal_path = os.path.join(self.work, "signal.wav")
        host_audio.write_wav(self.signal_path, self.signal, arguments.rate)

    def formats(self):
        cb = self.cb
        return [Format("VST 2", cb.PLUGIN_VST2, self.args.vst2, "", 20, True),
                Format("VST 3", cb.PLUGIN_VST3, self.args.vst3, "", 24, False),
                Format("LV2", cb.PLUGIN_LV2, "", "urn:morvantik:kravlon", 23, False),
                Format("CLAP", cb.PLUGIN_CLAP, self.args.clap, "com.morvantik.kravlon", 21, False)]

    def idle(self, seconds=0.1):
        end = time.time() + seconds
        while time.time() < end:
            self.host.engine_idle()
            time.sleep(0.01)

    def add(self, fmt):
        """A fresh instance as Carla's only plug-in; its id."""
        self.host.remove_all_plugins()
        if not self.host.add_plugin(self.cb.BINARY_NATIVE, fmt.ptype, fmt.filename, None,
                                    fmt.label, 0, None, self.cb.PLUGIN_OPTIONS_NULL):
            raise RuntimeError("add_plugin: %s" % self.host.get_last_error())
        return self.host.get_current_plugin_count() - 1

    def value_of(self, fmt, index, text):
        """Carla's value for a parameter text of the VST 2 module."""
        if index == 1:
            plain = float(EFFECTS.index(text))
        elif index == 2:
            plain = float(MODES.index(text))
        else:
            plain = float(text)
        if not fmt.normalized:
            return plain
        low, high = self.reference.plain_range(index)
        return (plain - low) / (high - low)

    def values_match(self, fmt, pid, want):
        """Names of the 20 parameters whose Carla values differ from want's (plain, normalized)."""
        wrong = []
        for index in range(20):
            got = self.host.get_current_parameter_value(pid, index)
            expected = want[index][1] if fmt.normalized else want[index][0]
            low, high = (0.0, 1.0) if fmt.normalized else self.reference.plain_range(index)
            if abs(got - expected) > 1e-5 * (high - low):
                wrong.append("%s %.6g, not %.6g" % (self.reference.names[index], got, expected))
        return wrong

    def text_of(self, fmt, pid, index, value):
        """The text Carla shows for a value: the plug-in's own text, or the LV2 scale point."""
        if fmt.ptype != self.cb.PLUGIN_LV2:
            return self.host.get_parameter_text(pid, index)
        info = self.host.get_parameter_info(pid, index)
        for point in range(info["scalePointCount"]):
            scale = self.host.get_parameter_scalepoint_info(pid, index, point)
            if abs(scale["value"] - value) < 1e-6:
                return scale["label"]
        return "%g" % value

    def check_add(self, fmt):
        pid = self.add(fmt)
        info = self.host.get_plugin_info(pid)
        audio = self.host.get_audio_port_count_info(pid)
        count = self.host.get_parameter_count(pid)
        ok = (info["name"] == "Kravlon" and info["maker"] == "MORVANTIK" and
              audio["ins"] == 2 and audio["outs"] == 2 and count == fmt.parameters)
        self.report.check("add", ok, "%s: %s by %s, %d in, %d out, %d parameters"
                          % (fmt.name, info["name"], info["maker"], audio["ins"],
                             audio["outs"], count))
        return pid

    def check_parameters(self, fmt, pid):
        wrong = []
        # Carla selects a VST 2 module's first program when it loads it, and takes the values
        # it then reads for the defaults (VST 2 has none).
        start = ["--program", self.reference.programs[0]] if fmt.normalized else []
        texts = self.reference.texts(start)
        defaults = self.reference.values(start)
        for index in range(20):
            name = self.host.get_parameter_info(pid, index)["name"]
            ranges = self.host.get_parameter_ranges(pid, index)
            low, high = (0.0, 1.0) if fmt.normalized else self.reference.plain_range(index)
            default = defaults[index][1 if fmt.normalized else 0]
            tolerance = 1e-5 * (high - low)
            if name != self.reference.names[index]:
                wrong.append("%d is named %r" % (index, name))
            if (abs(ranges["min"] - low) > tolerance or abs(ranges["max"] - high) > tolerance or
                    abs(ranges["def"] - default) > tolerance):
                wrong.append("%s spans %g..%g, default %g" % (name, ranges["min"], ranges["max"],
                                                              ranges["def"]))
            value = self.host.get_current_parameter_value(pid, index)
            text = self.text_of(fmt, pid, index, value)
            if fmt.ptype == self.cb.PLUGIN_LV2 and index not in (1, 2):
                text = None  # Carla shows the number; LV2 has texts for enumerations only
            wanted = texts[index]
            if fmt.ptype == self.cb.PLUGIN_CLAP and self.reference.units[index]:
                wanted += " " + self.reference.units[index]  # CLAP texts carry their unit
            if text is not None and text != wanted:
                wrong.append("%s shows %r, not %r" % (name, text, wanted))
        if fmt.ptype == self.cb.PLUGIN_LV2:
            name = self.host.get_parameter_info(pid, 20)["name"]
            if name != "Enabled":
                wrong.append("20 is named %r" % name)
        if fmt.ptype == self.cb.PLUGIN_CLAP:
            name = self.host.get_parameter_info(pid, 20)["name"]
            if name != "Bypass":
                wrong.append("20 is named %r" % name)
        self.report.check("params", not wrong,
                          "%s: the 20 parameters' names, ranges, defaults and texts"
                          % fmt.name if not wrong else "%s: %s" % (fmt.name, "; ".join(wrong[:4])))

    def check_effect_steps(self, fmt, pid):
        ranges = self.host.get_parameter_ranges(pid, 1)
        shown, value, steps = [], ranges["min"], 0
        while value <= ranges["max"] + 1e-4 and steps < 1000:
            self.host.set_parameter_value(pid, 1, value)
            # Let the change pass through a few blocks: a VST 3 plug-in's own report of the
            # value it took comes back to Carla from the audio thread.
            self.idle(4.0 * self.args.period / self.args.rate)
            text = self.text_of(fmt, pid, 1, self.host.get_current_parameter_value(pid, 1))
            if not shown or shown[-1] != text:
                shown.append(text)
            value += ranges["step"]
            steps += 1
        ok = shown == EFFECTS
        self.report.check("steps", ok, "%s: %d of Carla's steps of %.4g show the sixteen "
                          "effects in order" % (fmt.name, steps, ranges["step"]) if ok else
                          "%s: stepping shows %s" % (fmt.name, shown))

    def check_programs(self, fmt, pid):
        count = self.host.get_program_count(pid)
        if fmt.ptype == self.cb.PLUGIN_VST3:
            # Carla's VST 3 host lists no programs (its program support is unfinished) and
            # hides the program-change parameter; the state check covers the chunk instead.
            self.report.check("programs", True, "%s: Carla offers no VST 3 programs (%d)"
                              % (fmt.name, count))
            return
        if fmt.ptype == self.cb.PLUGIN_CLAP:
            # Carla's CLAP host lists no programs: it reads neither presets nor their
            # discovery factory (tests/clap/ checks the module's 32 through our CLAP host).
            self.report.check("programs", count == 0, "%s: Carla offers no CLAP programs (%d)"
                              % (fmt.name, count))
            return
        names = [self.host.get_program_name(pid, i) for i in range(count)]
        wanted = self.reference.programs + (["Default"] if fmt.ptype == self.cb.PLUGIN_LV2
                                            else [])
        wrong = []
        if sorted(names) != sorted(wanted):
            wrong.append("programs %s" % names)
        for program in self.reference.programs:
            if program not in names:
                continue
            self.host.set_program(pid, names.index(program))
            self.idle(0.02)
            differing = self.values_match(fmt, pid, self.reference.values(["--program",
                                                                           program]))
            if differing:
                wrong.append("%s: %s" % (program, "; ".join(differing[:2])))
        self.report.check("programs", not wrong,
                          "%s: %d programs by name, each with its 20 values" % (fmt.name, count)
                          if not wrong else "%s: %s" % (fmt.name, "; ".join(wrong[:3])))

    def apply_link(self, fmt, pid):
        for name, text in LINK:
            index = self.reference.names.index(name)
            self.host.set_parameter_value(pid, index, self.value_of(fmt, index, text))

    def take_render(self, fmt, pid, name):
        """pid switched off, then on during a take; against kravlon-render of the same settings."""
        self.host.set_active(pid, False)
        self.idle(0.05)
        recording = host_audio.take(
            self.args.take, self.signal_path, os.path.join(self.work, name + ".wav"),
            ["%s:audio-in1" % CLIENT, "%s:audio-in2" % CLIENT],
            ["%s:audio-out1" % CLIENT, "%s:audio-out2" % CLIENT],
            lambda: self.host.set_active(pid, True))
        return host_audio.matches_reference(
            recording, self.signal, self.args.rate, self.args.period,
            self.reference.renderer(link_settings(), self.args.period), self.work, name)

    def check_state(self, fmt):
        pid = self.add(fmt)
        self.apply_link(fmt, pid)
        self.idle(0.05)
        want = self.reference.values(link_settings())
        before = self.values_match(fmt, pid, want)
        error_before, frames = self.take_render(fmt, pid, "state-%s-before" % fmt.ptype)
        path = os.path.join(self.work, "state-%d.carxs" % fmt.ptype)
        saved = self.host.save_plugin_state(pid, path)
        pid = self.add(fmt)
        loaded = self.host.load_plugin_state(pid, path)
        # Long enough for the restored values to reach the plug-in through a few processed
        # blocks even when a loaded machine runs JACK's cycles late.
        self.idle(0.5)
        after = self.values_match(fmt, pid, want)
        error_after, frames_after = self.take_render(fmt, pid, "state-%s-after" % fmt.ptype)
        ok = saved and loaded and not before and not after and not error_before and \
            not error_after
        self.report.check("render", not before and not error_before,
                          "%s: \"Link\" Tube 50, Fuzz 25, Blown Speaker 75 at -6 dB through "
                          "Carla: identical to kravlon-render (%d frames)" % (fmt.name, frames)
                          if not before and not error_before else
                          "%s: %s" % (fmt.name, "; ".join(before[:2]) or error_before))
        self.report.check("state", ok,
                          "%s: saved, loaded into a fresh instance: same 20 values, identical "
                          "to kravlon-render (%d frames)" % (fmt.name, frames_after) if ok else
                          "%s: saved %s, loaded %s, %s" % (fmt.name, saved, loaded,
                                                          "; ".join(after[:2]) or error_after))

    def check_rounds(self, fmt):
        good = 0
        for _ in range(10):
            pid = self.add(fmt)
            self.host.set_parameter_value(pid, 3, self.value_of(fmt, 3, "75"))
            self.idle(0.02)
            named = self.host.get_plugin_info(pid)["name"] == "Kravlon"
            if named and self.host.remove_plugin(pid) and \
                    self.host.get_current_plugin_count() == 0:
                good += 1
        self.report.check("rounds", good == 10, "%s: %d of 10 rounds of add, set, remove"
                          % (fmt.name, good))

    def run(self):
        try:
            for fmt in self.formats():
                try:
                    pid = self.check_add(fmt)
                    self.check_parameters(fmt, pid)
                    self.check_effect_steps(fmt, pid)
                    self.check_programs(fmt, self.add(fmt))
                    self.check_state(fmt)
                    self.check_rounds(fmt)
                except RuntimeError as error:
                    self.report.check("error", False, "%s: %s" % (fmt.name, error))
        finally:
            self.host.remove_all_plugins()
            self.host.engine_close()
        return self.report.summary()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--carla", "--vst2", "--vst3", "--lv2-path", "--clap", "--take", "--render",
                   "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--rate", type=int, required=True, help="JACK's sample rate")
    parser.add_argument("--period", type=int, required=True, help="JACK's period, in frames")
    return Checks(parser.parse_args()).run()


sys.exit(main())
