#!/usr/bin/env python3
"""Writes a sample data library file with a valid "HLRZ" header.

    make_library.py VERSION SIZE OUT      e.g. make_library.py 2.0.0.5 40000 virus.lib

The header is the first 80 bytes, little-endian: the magic, the version's low
half (c*65536+d) at 8 and high half (a*65536+b) at 12, the file's size at 24,
the body's offset (80) at 36 and its length at 40."""

import random
import struct
import sys


def main():
    version, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    a, b, c, d = (int(part) for part in version.split("."))
    header = bytearray(80)
    header[0:4] = b"HLRZ"
    struct.pack_into("<IIIIII", header, 8, c * 65536 + d, a * 65536 + b, 0, 0, size, 0)
    struct.pack_into("<II", header, 36, 80, size - 80)
    body = random.Random(version).randbytes(size - 80)
    with open(out, "wb") as f:
        f.write(bytes(header) + body)


if __name__ == "__main__":
    main()
