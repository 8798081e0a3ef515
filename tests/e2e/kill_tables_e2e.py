#!/usr/bin/python3
"""A kill while a table list is being written leaves the old list or the new.

    kill_tables_e2e.py DUOFW

One state folder, a first start that waits out the first power-up (which
restarts the network, and with it the LAN servers), then 50 rounds.  Each
round starts DUOFW on it, reads the lists
of a cal-factor table and an offset table and checks them against what the
round before left, then writes one list (frequencies or gains, of one of the
two tables) with a single MEM:TABL:FREQ or MEM:TABL:GAIN and kills DUOFW
(SIGKILL, as a power loss or a crash would) at a random moment 0 to 10 ms
after the command was sent.  After the restart the list must be the one it
held before the command or the one the command sent: never empty, never cut.
A last start checks the same and must end cleanly on SIGTERM.

The check holds for every moment of the kill, so it cannot depend on the
timing; the moments come from a fixed seed (DUO_KILL_SEED to choose another).
"""
import os
import random
import shutil
import sys
import tempfile
import time

from duofw_session import check as record, failures
from duofw_process import Duofw
from kill_storage_e2e import open_answering, temporaries

RAW = 5025
ROUNDS = 50
TABLES = ("CUSTOM_0", "CUSTOM_A")   # a cal-factor table and an offset table
KINDS = ("FREQ", "GAIN")


def check(name, condition, detail=""):
    record(name, condition, detail)
    return condition


def numbers(answer):
    return [float(v) for v in answer.split(",")] if answer.strip() else []


def same(found, wanted):
    return len(found) == len(wanted) and all(abs(f - w) <= 1e-4 * max(abs(w), 1.0) for f, w in zip(found, wanted))


def new_list(kind, round_no, rng):
    """A list no earlier round wrote (its first value tells the round), in
    steps that a cal-factor table holds exactly (0.1 %)."""
    points = rng.randint(2, 40)
    if kind == "FREQ":
        return [(round_no + 1) * 1e6 + i * 1e7 for i in range(points)]
    return [40.0 + round_no * 0.5 + i * 0.5 for i in range(points)]


def command(kind, values):
    unit = " HZ" if kind == "FREQ" else ""
    return "MEM:TABL:%s %s" % (kind, ",".join("%.6g%s" % (v, unit) for v in values))


def read_lists(inst):
    lists = {}
    for table in TABLES:
        inst.query('MEM:TABL:SEL "%s";*OPC?' % table)
        for kind in KINDS:
            lists[(table, kind)] = numbers(inst.query("MEM:TABL:%s?" % kind))
    return lists


def check_lists(where, found, kept, pending):
    """Each list as it was, or (the one the killed command wrote) as sent."""
    for key, values in found.items():
        allowed = [kept[key]] + ([pending[1]] if pending is not None and pending[0] == key else [])
        check(where + "%s %s old or new" % key, any(same(values, a) for a in allowed),
              "%s not in %s" % (values, allowed))


def run_round(program, state_dir, round_no, rng, kept, pending, kill=True):
    """One start: the checks of what the round before left, then (`kill`) one
    list written and the kill, or (not `kill`) a stop that must end cleanly.
    Round 0 is the first power-up.
    The list written, (key, values), or None."""
    fw = Duofw(program, [RAW], state_dir=state_dir)
    inst = None
    where = "round %d: " % round_no
    try:
        if round_no == 0 and not check(where + "network restarted", fw.wait_for_line("Restart network is completed.", 120)):
            return None
        # The raw socket answers before start-up has made the tables.
        made = fw.wait_for_line("Starting display process", 120)
        inst = open_answering(fw.port(RAW), fw) if made else None
        if not check(where + "duofw answers", inst is not None, fw.text()[-3000:]):
            return None
        check(where + "no temporary file left", not temporaries(fw.state_dir), temporaries(fw.state_dir))
        found = read_lists(inst)
        if kept:
            check_lists(where, found, kept, pending)
        kept.update(found)
        if not kill:
            return None
        key = (rng.choice(TABLES), rng.choice(KINDS))
        values = new_list(key[1], round_no, rng)
        inst.query('MEM:TABL:SEL "%s";*OPC?' % key[0])
        inst.write(command(key[1], values))
        time.sleep(rng.uniform(0.0, 0.010))
        fw.kill()
        return key, values
    finally:
        if inst is not None:
            inst.close()
        if not kill:
            problems = fw.stop()
            check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()


def main():
    program = sys.argv[1]
    seed = int(os.environ.get("DUO_KILL_SEED", "6403"))
    print("seed %d" % seed)
    rng = random.Random(seed)
    state_dir = tempfile.mkdtemp(prefix="duofw-kill-tables-")
    try:
        kept, pending = {}, None
        run_round(program, state_dir, 0, rng, kept, pending, kill=False)
        for round_no in range(1, ROUNDS + 1):
            pending = run_round(program, state_dir, round_no, rng, kept, pending)
            if pending is None:
                break
        else:
            run_round(program, state_dir, ROUNDS + 1, rng, kept, pending, kill=False)
    finally:
        shutil.rmtree(state_dir, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
