"""The files the instrument keeps under tffs/save of its state folder,
checked byte by byte with the standard library: the cal-factor tables
(cfTables/00-19, 674 bytes), the offset tables (fdoTables/00-09, 1322
bytes) and the register table (state/StateConfiguration: checksum, the
firmware's version text, 20 records of a 15-byte name and a used flag).
Each file starts with the complement of the 16-bit sum of what follows,
most significant byte first."""
import os
import struct

RECORDS = 20
RECORD = 16


def _checksum_ok(data):
    (saved,) = struct.unpack(">H", data[:2])
    return saved == (~sum(data[2:])) & 0xFFFF


def problems(state_dir):
    """What is wrong with the files under tffs/save, as texts (none: all good)."""
    found = []
    save = os.path.join(state_dir, "tffs", "save")
    for folder, count, size in (("cfTables", 20, 674), ("fdoTables", 10, 1322)):
        path = os.path.join(save, folder)
        for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            if name not in [f"{t:02d}" for t in range(count)]:
                found.append(f"{folder}/{name}: no table has this name")
                continue
            with open(os.path.join(path, name), "rb") as f:
                data = f.read()
            if len(data) != size:
                found.append(f"{folder}/{name}: {len(data)} bytes, not {size}")
            elif not _checksum_ok(data):
                found.append(f"{folder}/{name}: checksum wrong")
    path = os.path.join(save, "state", "StateConfiguration")
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        version = data[2:len(data) - RECORDS * RECORD]
        if len(data) < 2 + RECORDS * RECORD or not version.isascii() or not version:
            found.append(f"StateConfiguration: {len(data)} bytes do not hold a version text and the registers")
        elif not _checksum_ok(data):
            found.append("StateConfiguration: checksum wrong")
        else:
            records = data[2 + len(version):]
            for r in range(RECORDS):
                name = records[r * RECORD:r * RECORD + 15]
                if b"\0" not in name:
                    found.append(f"StateConfiguration: register {r}'s name has no end")
                if records[r * RECORD + 15] not in (0, 1):
                    found.append(f"StateConfiguration: register {r}'s used flag is {records[r * RECORD + 15]}")
    return found


def table_file(state_dir, folder, table):
    return os.path.join(state_dir, "tffs", "save", folder, f"{table:02d}")
