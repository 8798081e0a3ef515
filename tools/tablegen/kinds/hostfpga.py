"""Host FPGA configuration: the bitstream the host board's FPGA is loaded
with at start-up, in the board's stream format:

    0  4  "HFPG"
    4  1  format version, 1
    5  1  design revision (the FPGA's ID register reads it back)
    6  2  0
    8  4  payload length n (big-endian)
   12  n  payload
 12+n  4  CRC-32 (IEEE) of bytes 0 .. 11+n (big-endian)

The payload begins with the design's identification text ("design=...;
part=...;date=...;" and a NUL) and is filled up to its length with the
bytes of a 16-bit linear-feedback register seeded from the revision.

Data file table.tsv (field, value): name (the byte array), design, part,
date, revision (0-255), size (bytes of the whole stream).

Writes hostfpga_table.h and hostfpga_table.cpp.
"""
import struct
import sys
import zlib

from gentab import table_header


def payload(ident, length, seed):
    data = bytearray(ident)
    lfsr = 0xACE1 ^ seed or 1
    while len(data) < length:
        bit = (lfsr ^ (lfsr >> 2) ^ (lfsr >> 3) ^ (lfsr >> 5)) & 1
        lfsr = (lfsr >> 1) | (bit << 15)
        data.append(lfsr & 0xFF)
    return bytes(data)


def generate(tables, out):
    header = table_header(tables, "hostfpga", ("name", "design", "part", "date", "revision", "size"))
    name = header["name"]
    revision, size = int(header["revision"], 0), int(header["size"], 0)
    ident = f"design={header['design']};part={header['part']};date={header['date']};".encode("ascii") + b"\0"
    if not 0 <= revision <= 255:
        sys.exit("hostfpga: table.tsv: revision out of range")
    if size < 16 + len(ident):
        sys.exit("hostfpga: table.tsv: size too small for the header and the identification")
    n = size - 16
    stream = b"HFPG" + bytes([1, revision, 0, 0]) + struct.pack(">I", n) + payload(ident, n, revision)
    stream += struct.pack(">I", zlib.crc32(stream) & 0xFFFFFFFF)
    out.write("hostfpga_table.h",
              "#pragma once\n\n#include <cstdint>\n\n"
              f"// The host FPGA's configuration stream: design {header['design']}, revision 0x{revision:02X}.\n"
              f"extern const uint8_t {name}[{len(stream)}];\n"
              f"extern const uint32_t {name}Size;\n"
              f"inline constexpr uint8_t {name}Revision = 0x{revision:02X};\n")
    lines = []
    for i in range(0, len(stream), 24):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in stream[i:i + 24]) + ",\n")
    out.write("hostfpga_table.cpp",
              '#include "src/hardware/hostfpga_table.h"\n\n'
              f"const uint8_t {name}[{len(stream)}] = {{\n" + "".join(lines) + "};\n"
              f"const uint32_t {name}Size = {len(stream)};\n")
