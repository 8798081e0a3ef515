#!/usr/bin/env python3
"""Writes an acquisition-board image, a DSP application or an FPGA image, as
the update client sends it with DIAG:UPD:INIT? D1DSP (D2DSP, D1FAP, ...) and
DIAG:UPD:BLOC?.

The image begins with a 128-byte header: the signature text ("DSP" or
"FPGA", zero-padded to 8 bytes), then little-endian words: at 8 the checksum,
at 12 and 16 the first and last byte it covers (128 and the image's last
byte), at 20 and 24 the image's first and last data byte (the same range);
the build date at 28 and time at 39 as text, the revision (major, minor) in
bytes 48 and 49.  The checksum is the sum of the covered bytes, modulo 2**32.
The data is the given file or a fixed pattern of --size bytes.

    tools/dapimage.py --kind DSP --revision 2.7 --size 65536 -o dsp.img
"""
import argparse
import struct
import sys

HEADER = 128
SIGNATURES = {"DSP": b"DSP", "FPGA": b"FPGA"}


def make_image(kind, revision, size=0, body=None, seed=0):
    major, minor = (int(part) for part in revision.split("."))
    if not (0 <= major < 256 and 0 <= minor < 256):
        raise ValueError("revision parts must be 0 to 255")
    if body is None:
        body = bytes(((i + 1) * 2654435761 ^ (seed * 40503 + 17)) >> 13 & 0xFF for i in range(size))
    if not body:
        raise ValueError("an image needs at least one data byte")
    image = bytearray(HEADER) + bytearray(body)
    last = len(image) - 1
    image[0:8] = SIGNATURES[kind].ljust(8, b"\0")
    struct.pack_into("<IIII", image, 12, HEADER, last, HEADER, last)
    image[28:39] = b"Dec 01 2026"
    image[39:47] = b"12:00:00"
    image[48] = major
    image[49] = minor
    struct.pack_into("<I", image, 8, sum(image[HEADER:]) & 0xFFFFFFFF)
    return bytes(image)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--kind", choices=sorted(SIGNATURES), required=True)
    p.add_argument("--revision", default="1.0", help="major.minor, each 0 to 255")
    p.add_argument("--size", type=lambda t: int(t, 0), default=0, help="data bytes after the header")
    p.add_argument("--body", help="file holding the data bytes")
    p.add_argument("--seed", type=int, default=0, help="varies the fixed data pattern")
    p.add_argument("-o", "--output", required=True)
    a = p.parse_args(argv)
    body = open(a.body, "rb").read() if a.body else None
    try:
        image = make_image(a.kind, a.revision, a.size, body, a.seed)
    except ValueError as e:
        p.error(str(e))
    with open(a.output, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
