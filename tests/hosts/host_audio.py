"""Audio helpers of the checks in real hosts: 32-bit float stereo WAV files, the test signal,
takes through jack-take, and the sample-by-sample comparison with a reference render.

A take plays the signal into the host while the plug-in is switched off and records the host's
output; the driver switches the plug-in on during the take. The plug-in's first processed
cycle starts from a fresh state on a cycle boundary, so the output from that boundary on must
equal a reference render of the input from there on, sample for sample.
"""
import array
import math
import struct
import subprocess
import sys
import time


def write_wav(path, frames, rate):
    """Writes interleaved stereo float samples as a 32-bit float WAV file."""
    data = array.array("f", frames)
    if sys.byteorder != "little":
        data.byteswap()
    payload = data.tobytes()
    header = b"RIFF" + struct.pack("<I", 4 + 26 + 12 + 8 + len(payload)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHHH", 18, 3, 2, rate, rate * 8, 8, 32, 0)
    header += b"fact" + struct.pack("<II", 4, len(frames) // 2)
    header += b"data" + struct.pack("<I", len(payload))
    with open(path, "wb") as file:
        file.write(header + payload)


def read_wav(path):
    """Returns (interleaved stereo float samples, rate) of a 32-bit float stereo WAV file."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    position, rate, samples = 12, None, None
    while position + 8 <= len(data):
        tag, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt not in (3, 0xFFFE) or channels != 2 or bits != 32:
                raise ValueError(path + ": not 32-bit float stereo")
        elif tag == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
        position += 8 + size + (size & 1)
    if rate is None or samples is None:
        raise ValueError(path + ": no format or no data")
    return samples, rate


def test_signal(seconds, rate, seed=1):
    """A stereo signal that is never silent: two partials a side and a little noise."""
    frames = array.array("f")
    state = seed
    for n in range(int(seconds * rate)):
        t = n / rate
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (state / 0x7FFFFFFF - 0.5) * 0.1
        frames.append(0.45 * math.sin(2 * math.pi * 220 * t + 0.3) +
                      0.2 * math.sin(2 * math.pi * 1330 * t) + noise)
        frames.append(0.4 * math.sin(2 * math.pi * 330 * t + 1.1) +
                      0.2 * math.sin(2 * math.pi * 870 * t) - noise)
    return frames


def take(tool, signal_path, output_path, to_ports, from_ports, during, attempts=4):
    """Plays signal_path through the host, calls during() once playing has begun, and returns
    the recording. Takes again when JACK reported an xrun during a take."""
    for attempt in range(attempts):
        process = subprocess.Popen([tool, signal_path, output_path, *to_ports, *from_ports],
                                   stdout=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        if line.strip() != "playing":
            process.wait()
            raise RuntimeError("jack-take did not start")
        during()
        status = process.wait()
        if status == 0:
            return read_wav(output_path)[0]
        if status != 3:
            raise RuntimeError("jack-take failed (%d)" % status)
        print("  (JACK reported an xrun during the take: taking it again)")
        time.sleep(0.2)
    raise RuntimeError("an xrun in every one of %d takes" % attempts)


def first_processed_frame(recording, period):
    """The cycle boundary at which the plug-in's output begins: the output is zero before it."""
    for index, value in enumerate(recording):
        if value != 0.0:
            return (index // 2) // period * period
    return None


def compare(recording, reference, start, frames):
    """None when recording[start:start+frames] equals reference[0:frames] sample for sample,
    else a description of the first difference."""
    got = recording[2 * start:2 * (start + frames)]
    want = reference[:2 * frames]
    if len(got) != len(want):
        return "%d samples recorded, %d rendered" % (len(got) // 2, len(want) // 2)
    differing = [i for i in range(len(got)) if got[i] != want[i]]
    if not differing:
        return None
    first = differing[0]
    worst = max(abs(got[i] - want[i]) for i in differing)
    return "%d of %d samples differ, the first at frame %d (%s), by up to %.3g" % (
        len(differing), len(got), first // 2, "left" if first % 2 == 0 else "right", worst)


def matches_reference(recording, signal, rate, period, render, work, name):
    """Finds where the plug-in's output begins in a take and compares it from there with
    render(input_path, output_path) of the input from there. The first output samples of a
    cycle may be exact zeros, so the boundary before is tried as well. Returns (error or None,
    the frames compared)."""
    first = first_processed_frame(recording, period)
    if first is None:
        return "the host's output is silent", 0
    error = None
    for start in (first, first - period):
        if start < 0:
            break
        frames = len(signal) // 2 - start
        if frames < period:
            return "the plug-in was switched on too late in the take", 0
        source = "%s/%s-from-%d.wav" % (work, name, start)
        rendered = "%s/%s-reference-%d.wav" % (work, name, start)
        write_wav(source, signal[2 * start:], rate)
        render(source, rendered)
        error = compare(recording, read_wav(rendered)[0], start, frames)
        if error is None:
            return None, frames
    return error, 0


class Report:
    """Collects named results and prints a summary table; failed() for the exit status."""

    def __init__(self, title):
        self.title = title
        self.rows = []

    def check(self, name, ok, text):
        self.rows.append((name, ok, text))
        print("  %-10s %-5s %s" % (name, "ok" if ok else "FAIL", text), flush=True)
        return ok

    def failed(self):
        return any(not ok for _, ok, _ in self.rows)

    def summary(self):
        failures = sum(1 for _, ok, _ in self.rows if not ok)
        print()
        print("%s: %d checks, %d failed" % (self.title, len(self.rows), failures))
        for name, ok, text in self.rows:
            if not ok:
                print("  FAIL %-10s %s" % (name, text))
        return 1 if failures else 0
