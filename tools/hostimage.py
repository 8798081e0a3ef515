#!/usr/bin/env python3
"""Writes a host application image for the boot flash, as the update client
sends it with DIAG:UPD:INIT? QVAP (or HREC) and DIAG:UPD:BLOC?.

The image begins with the versioned boot header: "BOOT", the layout marker
0x04C795BA, the entry offset 0x100, the checksum word, the checksummed range
0x100 to the image's last byte, the header version 1 (a 32-bit word sum), the
version text (16 bytes), the date text (32 bytes) and a description ending in
a zero byte.  All words are big-endian.  The body is the given file, or a
fixed pattern; the image is padded with zero bytes to a multiple of 4 and to
--size.  The checksum word makes the sum of the words of the range and the
checksum word 0xFFFFFFFF.

    tools/hostimage.py --version A2.01.03 --size 196608 -o main.img
"""
import argparse
import struct
import sys

MAGIC = 0x424F4F54
VERSIONED = 0x04C795BA
ENTRY = 0x100
HEADER_END = 0x100


def make_image(version, size=0, body=None, date="", description="", seed=0):
    if len(version.encode()) > 15:
        raise ValueError("version text longer than 15 characters")
    if body is None:
        words = max(size, HEADER_END + 4) - HEADER_END
        body = b"".join(struct.pack(">I", ((HEADER_END + 4 * i + seed) * 2654435761) & 0xFFFFFFFF)
                        for i in range(words // 4))
    image = bytearray(HEADER_END) + bytearray(body)
    image += bytes(-len(image) % 4)
    if size:
        if size < len(image) or size % 4:
            raise ValueError("size smaller than the image or no multiple of 4")
        image += bytes(size - len(image))
    struct.pack_into(">IIIIIII", image, 0, MAGIC, VERSIONED, ENTRY, 0, HEADER_END, len(image) - 1, 1)
    image[28:44] = version.encode().ljust(16, b"\0")
    image[44:76] = date.encode()[:31].ljust(32, b"\0")
    text = description.encode()[:HEADER_END - 77]
    image[76:76 + len(text) + 1] = text + b"\0"
    total = sum(struct.unpack_from(">%dI" % ((len(image) - HEADER_END) // 4), image, HEADER_END)) & 0xFFFFFFFF
    struct.pack_into(">I", image, 12, (0xFFFFFFFF - total) & 0xFFFFFFFF)
    return bytes(image)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--version", required=True, help="version text, up to 15 characters")
    p.add_argument("--size", type=lambda t: int(t, 0), default=0, help="image size in bytes")
    p.add_argument("--body", help="file holding the image's body (after the 256-byte header)")
    p.add_argument("--date", default="")
    p.add_argument("--description", default="")
    p.add_argument("--seed", type=int, default=0, help="varies the fixed body pattern")
    p.add_argument("-o", "--output", required=True)
    a = p.parse_args(argv)
    body = open(a.body, "rb").read() if a.body else None
    try:
        image = make_image(a.version, a.size, body, a.date, a.description, a.seed)
    except ValueError as e:
        p.error(str(e))
    with open(a.output, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
