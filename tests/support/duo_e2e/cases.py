"""The named cases of an end-to-end script and the checks they make.

    CASES = Cases()

    @CASES.case("the identity answers")
    def identity(bench):
        check("*IDN? has four fields", ...)

    sys.exit(CASES.main(lambda program, options: Bench(program)))

Every case runs, whatever became of the ones before it: a failed check is
reported and the case goes on; a case that raises (an instrument that does
not answer, a connection cut) is reported with the reason and the next case
runs.  The run fails when any check or case failed.  Each failed check is
printed once as it fails, with its detail, and again in the summary on one
line; the last line counts the checks ("N passed, N failed").
"""
import os
import sys
import traceback

_outcomes = []   # (case, check, passed, detail) of the run, in order
_case = [""]     # the name of the case now running


class CannotStart(Exception):
    """What a case needs (an instrument, a session) cannot be had."""


def check(name, condition, detail=""):
    """Reports the check `name` of the running case; `condition` back, so
    that a case can skip what a failed check makes pointless."""
    passed = bool(condition)
    where = f"{_case[0]}: {name}" if _case[0] else name
    _outcomes.append((where, passed, str(detail)))
    print(("ok   " if passed else "FAIL ") + where + ("" if passed else f": {detail}"), flush=True)
    return condition


def failed():
    return [(where, detail) for where, passed, detail in _outcomes if not passed]


def run_case(name, body, *args):
    """Runs `body(*args)` as the case `name`; true when nothing in it failed."""
    _case[0] = name
    before = len(failed())
    try:
        body(*args)
    except CannotStart as e:
        check("can start", False, e)
    except Exception as e:  # a broken exchange fails its case, not the run
        traceback.print_exc()
        check("runs to its end", False, f"{type(e).__name__}: {e}")
    finally:
        _case[0] = ""
    return len(failed()) == before


def summary():
    """Prints the failed checks, a line each, and the counts; the exit status."""
    bad = failed()
    for where, detail in bad:
        first = detail.strip().splitlines()[0][:200] if detail.strip() else ""
        print(f"FAILED {where}" + (f": {first}" if first else ""))
    script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    print(f"{script}: {len(_outcomes) - len(bad)} passed, {len(bad)} failed", flush=True)
    return 1 if bad else 0


class Cases:
    def __init__(self):
        self.cases = []   # (name, function)

    def case(self, name):
        """Registers the decorated function as the case `name`."""
        def add(function):
            self.cases.append((name, function))
            return function
        return add

    def run(self, fixture):
        """Every case on `fixture`; after one that did not pass, its
        `recover()` (where it has one) gives the next a fresh start."""
        for name, body in self.cases:
            if not run_case(name, body, fixture) and hasattr(fixture, "recover"):
                fixture.recover()

    def main(self, make_fixture=None):
        """The script's run: `make_fixture(program, options)` (DUOFW and
        the arguments after it; by default DUOFW itself), every case on it,
        its `close()` (where it has one) as a last case; the exit status."""
        if len(sys.argv) < 2:
            print(sys.modules["__main__"].__doc__)
            return 2
        fixture = make_fixture(sys.argv[1], sys.argv[2:]) if make_fixture else sys.argv[1]
        try:
            self.run(fixture)
        finally:
            if hasattr(fixture, "close"):
                run_case("the end", fixture.close)
        return summary()
