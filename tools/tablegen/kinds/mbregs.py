"""Register map of the motherboard, shared by its firmware and its host model.

Data files:
  blocks.tsv     block, name (of the base address's constant), base, size
  registers.tsv  name, block, channel (A or B: one of a pair of channel
                 registers, named with that suffix; "-": the board's),
                 offset (from the block's base, even), words (the 16-bit
                 words from the offset that the name stands for)

Writes mbregs_table.h: the blocks' bases and sizes, one constant per
register (and NAME_END, one past its last word, for a register of several
words), and the channels' registers by channel (mbreg::kChannels).

Refused: a block or register named twice, a register of an unknown block,
an odd offset, a register running past its block's end, a channel register
whose name does not end in its channel, and a channel register that the
other channel lacks.
"""
import sys

CHANNELS = ("A", "B")


def fail(table, row, text):
    sys.exit(f"{table.path}:{row['_line']}: {text}")


def number(table, row, column):
    try:
        return int(row[column], 0)
    except ValueError:
        fail(table, row, f"{column} '{row[column]}' is not a number")


def read_blocks(t):
    blocks = {}
    for r in t.rows:
        if r["block"] in blocks:
            fail(t, r, f"block {r['block']} named twice")
        blocks[r["block"]] = (r["name"], number(t, r, "base"), number(t, r, "size"))
    return blocks


def read_registers(t, blocks):
    regs, names = [], set()
    for r in t.rows:
        name = r["name"]
        if name in names:
            fail(t, r, f"register {name} named twice")
        names.add(name)
        if r["block"] not in blocks:
            fail(t, r, f"register {name} of unknown block {r['block']}")
        offset, words = number(t, r, "offset"), number(t, r, "words")
        if offset % 2:
            fail(t, r, f"register {name} at odd offset 0x{offset:X}")
        size = blocks[r["block"]][2]
        if words < 1 or offset + 2 * words > size:
            fail(t, r, f"register {name} runs past its block's 0x{size:X} bytes")
        if r["channel"] not in CHANNELS + ("-",):
            fail(t, r, f"channel {r['channel']} is not A, B or -")
        if r["channel"] != "-" and not name.endswith("_" + r["channel"]):
            fail(t, r, f"channel {r['channel']} register {name} does not end in _{r['channel']}")
        regs.append((r, name, offset, words))
    return regs


def channel_members(t, regs):
    """The members of a channel's registers, each with the name per channel."""
    members = {}
    for r, name, _, _ in regs:
        if r["channel"] != "-":
            members.setdefault(name[:-2], {})[r["channel"]] = (r, name)
    for member, by in members.items():
        for c in CHANNELS:
            if c not in by:
                r, name = next(iter(by.values()))
                fail(t, r, f"channel register {name} has no channel {c} register {member}_{c}")
    return members


def generate(tables, out):
    t = {x.name: x for x in tables}
    for need in ("blocks", "registers"):
        if need not in t:
            sys.exit(f"mbregs: data file {need}.tsv missing")
    blocks = read_blocks(t["blocks"])
    regs = read_registers(t["registers"], blocks)
    members = channel_members(t["registers"], regs)

    h = ["#pragma once\n\n#include <cstdint>\n\n"]
    h.append("// The register blocks' bus addresses and sizes in bytes.\n")
    for name, base, size in blocks.values():
        h.append(f"inline constexpr uint32_t {name} = 0x{base:08X};\n")
        h.append(f"inline constexpr uint32_t {name}_SIZE = 0x{size:X};\n")
    h.append("\n// Register offsets from their block's base; NAME_END: one past the last\n"
             "// word of a register of several words.\nnamespace mbreg {\n")
    block = None
    for r, name, offset, words in regs:
        if r["block"] != block:
            block = r["block"]
            h.append(f"\n// From {blocks[block][0]}.\n")
        h.append(f"inline constexpr uint32_t {name} = 0x{offset:X};\n")
        if words > 1:
            h.append(f"inline constexpr uint32_t {name}_END = 0x{offset + 2 * words:X};\n")
    h.append("\n// One channel's registers.\nstruct Channel {\n")
    h += [f"    uint32_t {m};\n" for m in members]
    h.append("};\n\n// Channels A and B.\ninline constexpr Channel kChannels[2] = {\n")
    for c in CHANNELS:
        h.append("    {" + ", ".join(by[c][1] for by in members.values()) + "},\n")
    h.append("};\n\n}  // namespace mbreg\n")
    out.write("mbregs_table.h", "".join(h))
