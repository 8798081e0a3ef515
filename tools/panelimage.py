#!/usr/bin/env python3
"""Writes a front-panel processor program as Intel HEX in the INHX8M form the
panel's loader takes, as the update client sends it with DIAG:UPD:INIT? FPAP
and DIAG:UPD:BLOC?.

Each record is ':', the byte count, the 16-bit load address, the record type
(00 data, 01 end), the data and the checksum (the two's complement of the
sum of the record's bytes), in upper-case hex, ending in CR LF; the data
records hold 16 bytes (the last one the rest) and the end record closes the
image.  The program is the given file or a fixed pattern of --size bytes,
loaded from --address; it must fit below 64 KiB.

    tools/panelimage.py --size 1024 -o panel.hex
"""
import argparse
import sys

PER_RECORD = 16


def record(address, kind, data=b""):
    raw = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + bytes(data)
    return ":" + raw.hex().upper() + "%02X" % (-sum(raw) & 0xFF) + "\r\n"


def make_image(size=0, body=None, address=0, seed=0):
    if body is None:
        body = bytes((i * 7 + seed + (i >> 8)) & 0xFF for i in range(size))
    if address < 0 or address + len(body) > 0x10000:
        raise ValueError("the program must lie below 64 KiB")
    lines = [record(address + at, 0, body[at:at + PER_RECORD]) for at in range(0, len(body), PER_RECORD)]
    lines.append(record(0, 1))
    return "".join(lines).encode("ascii")


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--size", type=lambda t: int(t, 0), default=0, help="program bytes")
    p.add_argument("--body", help="file holding the program bytes")
    p.add_argument("--address", type=lambda t: int(t, 0), default=0, help="load address of the first byte")
    p.add_argument("--seed", type=int, default=0, help="varies the fixed pattern")
    p.add_argument("-o", "--output", required=True)
    a = p.parse_args(argv)
    body = open(a.body, "rb").read() if a.body else None
    try:
        image = make_image(a.size, body, a.address, a.seed)
    except ValueError as e:
        p.error(str(e))
    with open(a.output, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
