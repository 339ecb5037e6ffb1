#!/usr/bin/env python3
"""32-bit float WAV files for the Ardour check, with nothing but the standard library.

  float_wav.py signal FRAMES RATE STEREO.wav LEFT.wav RIGHT.wav
      writes the test signal as one stereo file and as one mono file per channel
  float_wav.py compare NAME EXPECTED.wav LEFT.wav RIGHT.wav FRAMES
      compares the first FRAMES frames of a stereo file with two mono files, sample by
      sample and bit for bit; exits 1 and names the first difference when any sample differs
  float_wav.py pad SECONDS IN.wav OUT.wav
      writes IN.wav preceded by SECONDS of silence
  float_wav.py compare-export EXPECTED.wav SKIP EXPORT.wav LEFT.wav RIGHT.wav FRAMES
      compares the first FRAMES frames of a stereo export with EXPECTED.wav from frame SKIP
      on, bit for bit, and says how far the bounce in LEFT.wav and RIGHT.wav differs from it

Only IEEE float samples of 32 bits are read (format 3, or the extensible format with the
float sub-format); anything else is refused with a message, never converted.
"""
import math
import struct
import sys

FLOAT_FORMAT = 3
EXTENSIBLE_FORMAT = 0xFFFE


def write_float_wav(path, rate, channels):
    frames = len(channels[0])
    count = len(channels)
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    fmt = struct.pack("<HHIIHH", FLOAT_FORMAT, count, rate, rate * 4 * count, 4 * count, 32)
    fact = struct.pack("<I", frames)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" +
            struct.pack("<I", len(fact)) + fact + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    """Returns (rate, [channel samples as 32-bit patterns])."""
    with open(path, "rb") as source:
        raw = source.read()
    if len(raw) < 12 or raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    offset, fmt, data = 12, None, None
    while offset + 8 <= len(raw):
        chunk_id = raw[offset:offset + 4]
        size = struct.unpack_from("<I", raw, offset + 4)[0]
        payload = raw[offset + 8:offset + 8 + size]
        if chunk_id == b"fmt ":
            fmt = payload
        elif chunk_id == b"data":
            data = payload
        offset += 8 + size + (size & 1)
    if fmt is None or data is None or len(fmt) < 16:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, count, rate, _, block_align, bits = struct.unpack_from("<HHIIHH", fmt)
    if tag == EXTENSIBLE_FORMAT and len(fmt) >= 40:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    if tag != FLOAT_FORMAT or bits != 32 or count < 1 or block_align != 4 * count:
        raise ValueError(f"{path}: not 32-bit float samples (format {tag}, {bits} bits)")
    frames = len(data) // block_align
    words = struct.unpack_from(f"<{frames * count}I", data)
    return rate, [list(words[c::count]) for c in range(count)]


def test_signal(frames, rate):
    """Two tones a fifth apart per channel under a slow swell, plus a little fixed noise, so
    that every effect has level, transients and a stereo difference to work on."""
    left, right, seed = [], [], 12345
    for n in range(frames):
        t = n / rate
        seed = (seed * 1103515245 + 12345) % 2147483648
        noise = seed / 2147483648.0 - 0.5
        swell = 0.35 + 0.55 * math.sin(math.pi * min(1.0, t / 0.15))
        left.append(swell * (0.6 * math.sin(2 * math.pi * 110.0 * t) +
                             0.25 * math.sin(2 * math.pi * 165.0 * t)) + 0.02 * noise)
        right.append(swell * (0.55 * math.sin(2 * math.pi * 82.5 * t + 0.7) +
                              0.3 * math.sin(2 * math.pi * 660.0 * t)) - 0.02 * noise)
    return left, right


def as_float(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def mismatch(name, label, reference, actual, frames):
    """Names the first difference in the first FRAMES samples, if any, and returns True then."""
    if len(reference) < frames or len(actual) < frames:
        print(f"{name}: FAIL: {label} has {min(len(reference), len(actual))} frames, "
              f"{frames} needed")
        return True
    differing = [i for i in range(frames) if reference[i] != actual[i]]
    if differing:
        first = differing[0]
        print(f"{name}: FAIL: {len(differing)} of {frames} {label} samples differ, first at "
              f"frame {first}: kravlon-render {as_float(reference[first])!r}, Ardour "
              f"{as_float(actual[first])!r}")
        return True
    return False


def compare(name, expected_path, left_path, right_path, frames):
    _, expected = read_float_wav(expected_path)
    if len(expected) != 2:
        print(f"{name}: FAIL: {expected_path} has {len(expected)} channels, not 2")
        return 1
    got = [read_float_wav(left_path)[1][0], read_float_wav(right_path)[1][0]]
    for label, reference, actual in (("left", expected[0], got[0]), ("right", expected[1], got[1])):
        if mismatch(name, label, reference, actual, frames):
            return 1
    silent = all(word & 0x7FFFFFFF == 0 for word in expected[0][:frames] + expected[1][:frames])
    if silent:
        print(f"{name}: FAIL: the render is silent, which proves nothing")
        return 1
    print(f"{name}: {frames} frames identical in both channels")
    return 0


def pad(seconds, source, target):
    rate, channels = read_float_wav(source)
    lead = [0] * round(seconds * rate)
    write_float_wav(target, rate, [[as_float(word) for word in lead + channel] for channel in channels])


def compare_export(expected_path, skip, export_path, left_path, right_path, frames):
    _, expected = read_float_wav(expected_path)
    _, exported = read_float_wav(export_path)
    bounced = [read_float_wav(left_path)[1][0], read_float_wav(right_path)[1][0]]
    if len(expected) != 2 or len(exported) != 2:
        print("export: FAIL: the export or the reference is not stereo")
        return 1
    difference, level = 0.0, 0.0
    for channel, label in ((0, "left"), (1, "right")):
        actual = exported[channel]
        if mismatch("export", label, expected[channel][skip:], actual, frames):
            return 1
        if len(bounced[channel]) < frames:
            print(f"export: FAIL: the bounce has fewer than {frames} frames")
            return 1
        for i in range(frames):
            sample = as_float(actual[i])
            difference += (sample - as_float(bounced[channel][i])) ** 2
            level += sample * sample
    print(f"export: {frames} frames identical to kravlon-render after {skip} frames of silence; "
          f"the bounce differs from it by {10 * math.log10(difference / level + 1e-30):.1f} dB "
          "(RMS of the difference against the export's)")
    return 0


def main(argv):
    if len(argv) == 7 and argv[1] == "signal":
        frames, rate = int(argv[2]), int(argv[3])
        left, right = test_signal(frames, rate)
        write_float_wav(argv[4], rate, [left, right])
        write_float_wav(argv[5], rate, [left])
        write_float_wav(argv[6], rate, [right])
        return 0
    if len(argv) == 7 and argv[1] == "compare":
        try:
            return compare(argv[2], argv[3], argv[4], argv[5], int(argv[6]))
        except (OSError, ValueError) as error:
            print(f"{argv[2]}: FAIL: {error}")
            return 1
    if len(argv) == 5 and argv[1] == "pad":
        pad(float(argv[2]), argv[3], argv[4])
        return 0
    if len(argv) == 8 and argv[1] == "compare-export":
        try:
            return compare_export(argv[2], int(argv[3]), argv[4], argv[5], argv[6], int(argv[7]))
        except (OSError, ValueError) as error:
            print(f"export: FAIL: {error}")
            return 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
