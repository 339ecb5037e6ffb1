#!/usr/bin/env python3
"""The plain parameter values a saved state chunk holds, one per line, as "%.9g".

  chunk_values.py STATE
      reads a chunk written by kravlon-render --state-out: "PLXP", a version, the count, then
      per parameter its id's length, the id, the plain and the normalized value (little-endian
      32-bit floats), and prints each plain value in order
"""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    if data[:4] != b"PLXP":
        sys.exit("chunk_values: not a state chunk: " + sys.argv[1])
    count = struct.unpack_from("<I", data, 8)[0]
    position = 12
    for _ in range(count):
        length = data[position]
        plain = struct.unpack_from("<f", data, position + 1 + length)[0]
        print("%.9g" % plain)
        position += 1 + length + 8


main()
