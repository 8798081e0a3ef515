#!/usr/bin/python3
"""The evaluator's parameter records for the front panel's active functions.

Every active function (src/vrex_tabs/data/fpanel/afs.tsv) sets its state
variable through its function code; the code's parameter record in
src/vrex_tabs/data/semeval/parameters.tsv must hold the state variable of
data/states.tsv and the rules of data/limits.tsv.  Prints every difference.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../../../.."))
TYPES = {"int32": "i32", "float64": "f64", "enumeration": "e", "Boolean": "b", "string": "s", "uint8": "u8",
         "uint16": "u16"}
FLAGS = {"clip": 0x80, "limErr": 0x40, "autoCycle": 0x20}


def rows(path):
    header = None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        yield dict(zip(header, cells + [""] * (len(header) - len(cells))))


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def block(text):
    """A value block of parameters.tsv as this test writes values."""
    text = text.lstrip("*")
    if not text:
        return None
    kind, _, value = text.partition(":")
    if kind == "is":
        return "IST_" + value
    if kind in ("fn", "uf"):
        return value
    value = {"true": "1", "false": "0"}.get(value, value)
    return number(value) if number(value) is not None else value


def expected_value(text, isid):
    """A value of limits.tsv: a number, a state variable, a companion or a function."""
    if text in ("-", ""):
        return None
    if text.startswith("_"):
        return f"IST_{isid}{text}"
    text = {"true": "1", "false": "0"}.get(text, text)
    return number(text) if number(text) is not None else text


def attributes(words):
    if words == ["no", "attribute"]:
        return 0
    return sum(FLAGS[w] for w in words)


def step_rule(text, isid):
    """(increment, attributes, routine) of a step or knob rule, or None."""
    if text.startswith("no "):
        return None
    words = text.split()
    routine = words[words.index("routine") + 1] if "routine" in words else ""
    flags = [w for w in words[1:] if w in FLAGS]
    return (expected_value(words[0], isid), attributes(flags), routine)


def actual_step(par, col):
    if not par[col]:
        return None
    attr = par[col + "Attr"]
    return (block(par[col]), int(attr, 16) if attr else 0xC0, par[col + "Action"])


def expected_record(rule, isid):
    limits = rule["limits"]
    if limits == "none":
        limit = ("", None, None)
    elif limits == "not tested":
        limit = ("nothing", None, None)
    else:
        lower, _, upper = limits.partition(" to ")
        limit = ("limit", expected_value(upper, isid), expected_value(lower, isid))
    mmd = rule["minMaxDef"]
    if mmd == "none":
        mmd = [None] * 3
    elif mmd.startswith("default "):
        mmd = [None, None, expected_value(mmd.split()[1], isid)]
    else:
        mmd = [expected_value(v, isid) for v in mmd.split()]
    return {"type": TYPES[rule["type"]], "limit": limit, "min max def": tuple(mmd),
            "value entry": attributes(rule["valueEntry"].split()),
            "step": step_rule(rule["step"], isid), "knob": step_rule(rule["knob"], isid)}


def actual_record(par):
    attr = par["attr"]
    return {"type": par["type"], "limit": (par["limit"], block(par["upper"]), block(par["lower"])),
            "min max def": (block(par["min"]), block(par["max"]), block(par["def"])),
            # an operation without an attribute byte counts as clip and limErr
            "value entry": int(attr, 16) if attr else 0xC0,
            "step": actual_step(par, "step"), "knob": actual_step(par, "rpg")}


def main():
    afs = {r["name"]: r["fcode"] for r in rows(os.path.join(ROOT, "src/vrex_tabs/data/fpanel/afs.tsv"))}
    params = {}
    for r in rows(os.path.join(ROOT, "src/vrex_tabs/data/semeval/parameters.tsv")):
        params.setdefault("FCOD_" + r["fcode"], []).append(r)
    fcodes = {"FCOD_" + r["name"] for r in rows(os.path.join(ROOT, "src/vrex_tabs/data/semeval/fcodes.tsv"))}
    states = {r["afun"]: r["state"] for r in rows(os.path.join(HERE, "data/states.tsv"))}
    faults = []
    seen = set()
    for rule in rows(os.path.join(HERE, "data/limits.tsv")):
        for af in rule["afs"].split():
            if af in seen:
                faults.append(f"{af}: two rules")
            seen.add(af)
            fcode, isid = afs.get(af), states.get(af)
            if fcode is None or isid is None:
                faults.append(f"{af}: no active function or state variable")
                continue
            if fcode not in fcodes:
                faults.append(f"{af}: function code {fcode} is no code of the evaluator")
            records = params.get(fcode, [])
            if rule["type"] == "-" or isid == "-":
                if records or rule["type"] != isid:
                    faults.append(f"{af}: {fcode} runs its own handler: no parameter record, no state variable")
                continue
            mine = [p for p in records if "IST_" + p["isid"] == isid]
            if len(mine) != 1:
                faults.append(f"{af}: {fcode} has {len(mine)} parameters on {isid} "
                              f"(has {[p['isid'] for p in records]})")
                continue
            want, have = expected_record(rule, isid[4:]), actual_record(mine[0])
            for key in want:
                if want[key] != have[key]:
                    faults.append(f"{af} ({fcode}): {key} {have[key]}, the rule is {want[key]}")
    for af in afs:
        if af not in seen:
            faults.append(f"{af}: no rule")
    for f in faults:
        print(f)
    print(f"{len(seen)} active functions, {len(faults)} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
