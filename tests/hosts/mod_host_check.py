#!/usr/bin/env python3
"""Runs the LV2 bundle in mod-host, the LV2 host of the MOD boards, on a JACK server that is
already running (JACK_DEFAULT_SERVER), and checks what a user of such a board meets: the plug-in
loads, every control port reads back what was set, every effect and a saved state sound as in
lv2apply, sample for sample, every preset sets the values of its factory program, the board's
bypass fades click-free to the exact dry input, "Stutter Drive" chops at the board's tempo, and
fifty instances run side by side.

  mod_host_check.py --mod-host BIN --lv2-path DIR --take TOOL --render TOOL --work DIR \
                    --rate HZ --period FRAMES

--lv2-path holds kravlon.lv2 alone; --render is kravlon-render, whose VST 2 module gives the
expected values of the factory programs. Prints one line per check and a summary; exit status
1 when any check failed.
"""
import argparse
import base64
import os
import re
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_audio  # noqa: E402

URI = "urn:morvantik:kravlon"
RATE = 32768  # JACK's rate, from --rate
PERIOD = 512  # JACK's period, from --period
SYMBOLS = ["output", "effect", "mode", "mix"] + ["amt%d" % i for i in range(1, 17)]
EFFECTS = ["Soft Clip", "Hard Clip", "Tube", "Tape", "Fuzz", "Fold", "Rectify", "Bitcrush",
           "Downsample", "808 Purr", "Crunch", "Destroy", "Demon Vox", "Stutter Drive",
           "Radio Fry", "Blown Speaker"]
INSTANCES = 50


class ModHost:
    """mod-host on two free loopback ports, driven over its command socket."""

    def __init__(self, binary, lv2_path, log):
        port = free_port_pair()
        env = dict(os.environ, LV2_PATH=lv2_path)
        self.process = subprocess.Popen([binary, "-n", "-p", str(port), "-f", str(port + 1)],
                                        env=env, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while True:
            try:
                self.commands = socket.create_connection(("127.0.0.1", port))
                # mod-host reads no command before its feedback client has connected.
                self.feedback = socket.create_connection(("127.0.0.1", port + 1))
                break
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise RuntimeError("mod-host did not open its sockets")
                time.sleep(0.1)
        self.commands.settimeout(30)

    def send(self, command):
        """Sends one command and returns its answer, "resp STATUS [VALUE]"."""
        self.commands.sendall(command.encode() + b"\0")
        answer = self.commands.recv(65536).rstrip(b"\0").decode()
        if not answer.startswith("resp "):
            raise RuntimeError("mod-host answered %r to %r" % (answer, command))
        return answer

    def ok(self, command):
        # Errors are negative; "add" answers with the instance number.
        return int(self.send(command).split()[1]) >= 0

    def get(self, instance, symbol):
        parts = self.send("param_get %d %s" % (instance, symbol)).split()
        return float(parts[2]) if parts[1] == "0" and len(parts) > 2 else None

    def close(self):
        try:
            self.send("remove -1")
        except (OSError, RuntimeError):
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def free_port_pair():
    for _ in range(50):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        if port < 65535:
            try:
                with socket.socket() as second:
                    second.bind(("127.0.0.1", port + 1))
                return port
            except OSError:
                continue
    raise RuntimeError("no two free ports")


def chunk_values(path):
    """The plain values of a state chunk written by kravlon-render --state-out."""
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 8)[0]
    position, values = 12, []
    for _ in range(count):
        length = data[position]
        values.append(struct.unpack_from("<f", data, position + 1 + length)[0])
        position += 1 + length + 8
    return values


def program_values(render, work, program):
    path = "%s/program.state" % work
    arguments = [render, "--state-out", path] + (["--program", program] if program else [])
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    return chunk_values(path)


def presets(bundle):
    """(URI, label) of every preset in the bundle's presets.ttl, in file order."""
    text = open(os.path.join(bundle, "presets.ttl")).read()
    return re.findall(r'<(urn:morvantik:kravlon:preset:[^>]+)>\s*a pset:Preset\s*;.*?'
                      r'rdfs:label "([^"]+)"', text, re.S)


def close_enough(got, want):
    return got is not None and abs(got - want) <= 1e-5 * max(1.0, abs(want))


class Checks:
    def __init__(self, arguments):
        self.args = arguments
        self.work = arguments.work
        self.report = host_audio.Report("check-mod-host")
        self.log = open(os.path.join(self.work, "mod-host.log"), "w")
        self.host = ModHost(arguments.mod_host, arguments.lv2_path, self.log)
        self.bundle = os.path.join(arguments.lv2_path, "kravlon.lv2")
        self.signal = host_audio.test_signal(0.6, RATE)
        self.signal_path = os.path.join(self.work, "signal.wav")
        host_audio.write_wav(self.signal_path, self.signal, RATE)
        self.defaults = program_values(arguments.render, self.work, None)

    def fresh(self, settings, processing=False):
        """Instance 0 anew, with these port values, processing switched on or off."""
        self.host.send("feature_enable processing %d" % int(processing))
        self.host.send("remove 0")
        if not self.host.ok("add %s 0" % URI):
            raise RuntimeError("add failed")
        for symbol, value in settings.items():
            if not self.host.ok("param_set 0 %s %s" % (symbol, value)):
                raise RuntimeError("param_set 0 %s %s failed" % (symbol, value))

    def take(self, name, during, signal_path=None):
        return host_audio.take(self.args.take, signal_path or self.signal_path,
                               os.path.join(self.work, name + ".wav"),
                               ["effect_0:in_l", "effect_0:in_r"],
                               ["effect_0:out_l", "effect_0:out_r"], during)

    def switch_on(self):
        self.host.send("feature_enable processing 1")

    def lv2apply(self, settings):
        def render(source, output):
            controls = []
            for symbol, value in settings.items():
                controls += ["-c", symbol, str(value)]
            subprocess.run(["lv2apply", "-i", source, "-o", output] + controls + [URI],
                           check=True, env=dict(os.environ, LV2_PATH=self.args.lv2_path),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return render

    def against_lv2apply(self, name, settings):
        """A fresh instance with these settings, switched on during a take, against lv2apply."""
        self.fresh(settings)
        recording = self.take(name, self.switch_on)
        return host_audio.matches_reference(recording, self.signal, RATE, PERIOD,
                                            self.lv2apply(settings), self.work, name)

    def check_add(self):
        added = self.host.ok("add %s 0" % URI)
        ports = subprocess.run(["jack_lsp"], capture_output=True, text=True).stdout.split()
        wanted = ["effect_0:%s" % p for p in ("in_l", "in_r", "out_l", "out_r", "control")]
        missing = [p for p in wanted if p not in ports]
        self.report.check("add", added and not missing,
                          "add %s: %s" % (URI, "JACK ports in_l, in_r, out_l, out_r, control"
                                          if added and not missing else
                                          "missing %s" % " ".join(missing)))

    def check_parameters(self):
        wrong = []
        for index, symbol in enumerate(SYMBOLS):
            if not close_enough(self.host.get(0, symbol), self.defaults[index]):
                wrong.append("%s default %s" % (symbol, self.host.get(0, symbol)))
        ranges = {"output": (-24.0, 12.0), "effect": (0.0, 15.0), "mode": (0.0, 1.0)}
        for index, symbol in enumerate(SYMBOLS + ["enabled"]):
            low, high = ranges.get(symbol, (0.0, 100.0 if symbol != "enabled" else 1.0))
            value = low + (high - low) * (index + 1) / 23.0
            if symbol in ("effect", "mode", "enabled"):
                value = float(round(value))
            self.host.send("param_set 0 %s %r" % (symbol, value))
            got = self.host.get(0, symbol)
            if not close_enough(got, value):
                wrong.append("%s set %r, read %r" % (symbol, value, got))
        self.host.send("param_set 0 enabled 1")
        self.report.check("params", not wrong,
                          "param_set and param_get of all %d control ports (defaults first)"
                          % (len(SYMBOLS) + 1) if not wrong else "; ".join(wrong[:4]))

    def check_effects(self):
        failed = []
        compared = 0
        for index, name in enumerate(EFFECTS):
            error, frames = self.against_lv2apply("effect-%d" % index,
                                                  {"effect": index, "mix": 100})
            compared += frames
            if error:
                failed.append("%s: %s" % (name, error))
        self.report.check("effects", not failed,
                          "each of the 16 effects at mix 100: identical to lv2apply "
                          "(%d frames)" % compared if not failed else "; ".join(failed[:3]))

    def check_presets(self):
        self.fresh({}, processing=True)
        wrong = []
        found = presets(self.bundle)
        for uri, label in found:
            if not self.host.ok("preset_load 0 %s" % uri):
                wrong.append("%s: preset_load failed" % label)
                continue
            want = self.defaults if label == "Default" else program_values(
                self.args.render, self.work, label)
            differing = [s for i, s in enumerate(SYMBOLS)
                         if not close_enough(self.host.get(0, s), want[i])]
            if differing:
                wrong.append("%s: %s" % (label, " ".join(differing)))
        self.report.check("presets", len(found) == 33 and not wrong,
                          "all %d presets load and set their program's 20 values" % len(found)
                          if not wrong and len(found) == 33 else
                          "%d presets; %s" % (len(found), "; ".join(wrong[:3])))

    def check_bypass(self):
        settings = {"effect": 4, "mix": 100}
        self.fresh(settings)

        def during():
            self.switch_on()
            time.sleep(0.25)
            self.host.send("bypass 0 1")
        recording = self.take("bypass", during)
        enabled = self.host.get(0, "enabled")
        first = host_audio.first_processed_frame(recording, PERIOD)
        frames = len(self.signal) // 2
        if first is None:
            self.report.check("bypass", False, "the host's output is silent")
            return
        wet_path = os.path.join(self.work, "bypass-wet.wav")
        source = os.path.join(self.work, "bypass-from.wav")
        host_audio.write_wav(source, self.signal[2 * first:], RATE)
        self.lv2apply(settings)(source, wet_path)
        wet = [0.0] * (2 * first) + list(host_audio.read_wav(wet_path)[0])
        dry = self.signal
        out = recording
        fade_start = next((n for n in range(first, frames)
                           if out[2 * n] != wet[2 * n] or out[2 * n + 1] != wet[2 * n + 1]), None)
        fade_end = next((n for n in range(frames - 1, first, -1)
                         if out[2 * n] != dry[2 * n] or out[2 * n + 1] != dry[2 * n + 1]), None)
        if fade_start is None or fade_end is None or fade_end <= fade_start:
            self.report.check("bypass", False, "no fade from the effect to the dry input")
            return
        # Click-free: no step inside the fade larger than the steps of the wet and dry signals
        # around it plus what a 25 ms crossfade between them adds.
        worst_step, bound = 0.0, 0.0
        for n in range(max(fade_start - 1, 1), fade_end + 2):
            for c in (0, 1):
                i = 2 * n + c
                worst_step = max(worst_step, abs(out[i] - out[i - 2]))
                bound = max(bound, abs(wet[i] - wet[i - 2]), abs(dry[i] - dry[i - 2]))
        bound += 0.01
        fade_ms = (fade_end - fade_start + 1) * 1000.0 / RATE
        dry_frames = frames - 1 - fade_end
        ok = (enabled == 0.0 and worst_step <= bound and fade_ms <= 25.0 + 1000.0 * PERIOD / RATE
              and dry_frames >= RATE // 10)
        self.report.check("bypass", ok,
                          "bypass 0 1 (enabled %s): a %.1f ms fade, largest step %.4f (bound "
                          "%.4f), then %d frames of the exact dry input"
                          % (enabled, fade_ms, worst_step, bound, dry_frames))
        self.host.send("bypass 0 0")

    def check_state(self):
        settings = {"output": -6.0, "mode": 1, "amt3": 50.0, "amt5": 25.0, "amt16": 75.0}
        self.fresh(settings, processing=True)
        # The plug-in reads its ports in run(): let a few cycles pass before saving.
        time.sleep(20.0 * PERIOD / RATE)
        folder = os.path.join(self.work, "state")
        saved = self.host.ok("state_save %s" % folder)
        values = [self.host.get(0, s) for s in SYMBOLS]
        chunk = saved_chunk(os.path.join(folder, "effect-0", "effect.ttl"))
        has_state = chunk is not None and all(
            close_enough(plain, want) for plain, want in zip(chunk, values)) and \
            len(chunk) == len(values)
        # The board restores its own port values and then the plug-in's state, into a fresh
        # instance; the ports decide what is heard.
        self.fresh(settings)
        loaded = self.host.ok("state_load %s" % folder)
        restored = [self.host.get(0, s) for s in SYMBOLS]
        recording = self.take("state", self.switch_on)
        error, frames = host_audio.matches_reference(recording, self.signal, RATE, PERIOD,
                                                     self.lv2apply(settings), self.work,
                                                     "state")
        ok = saved and has_state and loaded and restored == values and error is None
        self.report.check("state", ok,
                          "state_save writes the 20 values, state_load into a fresh instance: "
                          "the same, identical to lv2apply (%d frames)" % frames if ok else
                          "saved %s, the values in the state file %s, loaded %s, values %s, %s"
                          % (saved, has_state, loaded, restored == values, error))

    def check_stutter(self):
        for tempo in (90, 150):
            self.fresh({"effect": 13, "mix": 100}, processing=True)
            self.host.send("transport 1 4 %d" % tempo)
            signal_path = os.path.join(self.work, "long-signal.wav")
            if not os.path.exists(signal_path):
                host_audio.write_wav(signal_path, host_audio.test_signal(3.0, RATE, 7), RATE)
            recording = self.take("stutter-%d" % tempo, lambda: None, signal_path)
            self.host.send("transport 0 4 %d" % tempo)
            ok, text = gate_period(recording, tempo)
            self.report.check("stutter", ok, "transport 1 4 %d: %s" % (tempo, text))

    def check_instances(self):
        self.host.send("remove -1")
        self.host.send("feature_enable processing 1")
        added = sum(self.host.ok("add %s %d" % (URI, i)) for i in range(INSTANCES))
        answering = sum(close_enough(self.host.get(i, "mix"), 50.0) for i in range(INSTANCES))
        ports = subprocess.run(["jack_lsp"], capture_output=True, text=True).stdout.split()
        outputs = sum(1 for p in ports if re.fullmatch(r"effect_\d+:out_l", p))
        removed = self.host.ok("remove -1")
        ok = added == answering == outputs == INSTANCES and removed
        self.report.check("instances", ok,
                          "%d added, %d answer param_get, %d on JACK, all removed: %s"
                          % (added, answering, outputs, removed))

    def run(self):
        try:
            self.check_add()
            self.check_parameters()
            self.check_effects()
            self.check_presets()
            self.check_bypass()
            self.check_state()
            self.check_stutter()
            self.check_instances()
        finally:
            self.host.close()
        return self.report.summary()


def saved_chunk(path):
    """The plain values of the state chunk in a state file mod-host saved, or None."""
    if not os.path.exists(path):
        return None
    found = re.search(r'<%s#state>\s*"""([A-Za-z0-9+/=\s]+)"""' % re.escape(URI),
                      open(path).read())
    if not found:
        return None
    scratch = path + ".chunk"
    with open(scratch, "wb") as file:
        file.write(base64.b64decode("".join(found.group(1).split())))
    return chunk_values(scratch)


def gate_period(recording, tempo):
    """Whether the gate closes on every thirty-second note of the tempo but those of each
    bar's last beat: the closing edges lie a quarter beat apart, or a beat and a quarter across
    the open last beat."""
    window = 96
    frames = len(recording) // 2
    envelope = [max(abs(v) for v in recording[2 * w * window:2 * (w + 1) * window])
                for w in range(frames // window)]
    peak = max(envelope) if envelope else 0.0
    if peak == 0.0:
        return False, "silent"
    closed = [e < 0.02 * peak for e in envelope]
    edges = [w * window for w in range(1, len(closed)) if closed[w] and not closed[w - 1]]
    quarter = RATE * 60.0 / tempo / 4.0
    spacings = [b - a for a, b in zip(edges, edges[1:])]
    tolerance = 3 * window
    regular = sum(1 for d in spacings if abs(d - quarter) <= tolerance)
    across_bar = sum(1 for d in spacings if abs(d - 5 * quarter) <= tolerance)
    ok = len(spacings) >= 8 and regular + across_bar == len(spacings) and regular >= 6
    return ok, ("%d gate closings, %d a quarter beat (%.0f frames) apart, %d across a bar's "
                "open last beat" % (len(edges), regular, quarter, across_bar))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mod-host", required=True)
    parser.add_argument("--lv2-path", required=True)
    parser.add_argument("--take", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rate", type=int, required=True, help="JACK's sample rate")
    parser.add_argument("--period", type=int, required=True, help="JACK's period, in frames")
    arguments = parser.parse_args()
    global PERIOD, RATE
    PERIOD, RATE = arguments.period, arguments.rate
    return Checks(arguments).run()


sys.exit(main())
