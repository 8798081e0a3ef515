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
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, temporaries  # noqa: E402

CASES = Cases()
ROUNDS = 50
TABLES = ("CUSTOM_0", "CUSTOM_A")   # a cal-factor table and an offset table
KINDS = ("FREQ", "GAIN")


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
        inst.ask('MEM:TABL:SEL "%s";*OPC?' % table)
        for kind in KINDS:
            lists[(table, kind)] = numbers(inst.ask("MEM:TABL:%s?" % kind))
    return lists


def check_lists(where, found, kept, pending):
    """Each list as it was, or (the one the killed command wrote) as sent."""
    for key, values in found.items():
        allowed = [kept[key]] + ([pending[1]] if pending is not None and pending[0] == key else [])
        check(where + "%s %s old or new" % key, any(same(values, a) for a in allowed),
              "%s not in %s" % (values, allowed))


class Rounds:
    """One state folder for every start; the lists last read and the one
    the last killed command wrote, (key, values), or None."""

    def __init__(self, program):
        self.bench = Bench(program, ports=(RAW,), raw_wait=30, start_seconds=120)
        seed = int(os.environ.get("DUO_KILL_SEED", "6403"))
        print("seed %d" % seed)
        self.rng = random.Random(seed)
        self.kept, self.pending = {}, None

    def recover(self):
        self.bench.recover()

    def close(self):
        self.bench.close()


def check_start(rounds, where):
    """The lists of a new start against what the round before left."""
    bench = rounds.bench
    # The raw socket answers before start-up has made the tables.
    if not check(where + "the tables are made", bench.fw.wait_for_line("Starting display process", 120)):
        return None
    inst = bench.raw()
    check(where + "no temporary file left", not temporaries(bench.state_dir), temporaries(bench.state_dir))
    found = read_lists(inst)
    if rounds.kept:
        check_lists(where, found, rounds.kept, rounds.pending)
    rounds.kept.update(found)
    return inst


@CASES.case("the first power-up")
def first_start(rounds):
    check_start(rounds, "")
    rounds.bench.stop()


@CASES.case("%d kills" % ROUNDS)
def kills(rounds):
    for round_no in range(1, ROUNDS + 1):
        inst = check_start(rounds, "round %d: " % round_no)
        if inst is None:
            break
        key = (rounds.rng.choice(TABLES), rounds.rng.choice(KINDS))
        values = new_list(key[1], round_no, rounds.rng)
        inst.ask('MEM:TABL:SEL "%s";*OPC?' % key[0])
        inst.send(command(key[1], values) + "\n")
        time.sleep(rounds.rng.uniform(0.0, 0.010))
        rounds.bench.kill()
        rounds.pending = key, values


@CASES.case("the last start")
def last_start(rounds):
    check_start(rounds, "")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Rounds(program)))
