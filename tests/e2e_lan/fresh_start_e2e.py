#!/usr/bin/python3
"""A fresh start against a kept one where no DHCP server answers: duofw in a
network namespace of the test's own that has the loopback alone, started
once on a fresh state folder and once more on the folder it left.  The
fresh start's first power-up puts the factory LAN settings in place; the
network starts once with them, as the kept start's does, with no restart
refused while the first start still runs (each refusal waits 5 s) and no
restart that starts it over (which closes every connection made so far).
What each start did is read from its log, so the comparison holds on any
host, however loaded.

    fresh_start_e2e.py DUOFW

Needs root for `ip netns add`; exit 77 (skipped) where no namespace can be
made.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTING, Duofw  # noqa: E402

SKIP = 77
CASES = Cases()

# What the log says of the network's starts: a start, a restart begun, a
# restart refused, and the end of the first start.
STARTS = "StartNetworkTask: Starting network ...."
RESTARTS = RESTARTING
REFUSED = "LanManager(): Network restart ignored."
FIRST_START_DONE = "StartNetworkTask: Starting network is completed"


class Namespace:
    """A network namespace with its loopback up, deleted by close()."""

    def __init__(self):
        self.name = "duofresh%d" % os.getpid()
        if os.geteuid() != 0 or shutil.which("ip") is None:
            print("SKIP: network namespaces need root and ip")
            sys.exit(SKIP)
        made = subprocess.run(["ip", "netns", "add", self.name], capture_output=True)
        if made.returncode != 0:
            print("SKIP: no network namespace here: " + made.stderr.decode(errors="replace").strip())
            sys.exit(SKIP)
        subprocess.run(["ip", "-n", self.name, "link", "set", "lo", "up"], check=True)
        self.state_dir = tempfile.mkdtemp(prefix="duofw-fresh-")

    def start(self, program):
        """duofw on the namespace's state folder, run in the namespace; its
        whole log once its start-up and its network's start are over."""
        fw = Duofw(program, [RAW], state_dir=self.state_dir, prefix=("ip", "netns", "exec", self.name))
        try:
            why = fw.started(120)
            check("it starts", why is None, why)
            check("its network starts", fw.wait_for_line(FIRST_START_DONE, 120), fw.text()[-2000:])
            problems = fw.stop()
            check("SIGTERM ends it cleanly", not problems, problems)
            return fw.text()
        finally:
            fw.close()

    def close(self):
        subprocess.run(["ip", "netns", "del", self.name], capture_output=True)
        shutil.rmtree(self.state_dir, ignore_errors=True)


def network_starts(log):
    return {"starts": log.count(STARTS), "restarts": log.count(RESTARTS), "refused restarts": log.count(REFUSED)}


@CASES.case("a fresh start's network starts as a kept start's does")
def fresh_against_kept(program):
    namespace = Namespace()
    try:
        fresh = network_starts(namespace.start(program))
        kept = network_starts(namespace.start(program))
    finally:
        namespace.close()
    check("the kept start starts its network once", kept == {"starts": 1, "restarts": 0, "refused restarts": 0},
          kept)
    check("the fresh start does what the kept one does", fresh == kept, {"fresh": fresh, "kept": kept})


if __name__ == "__main__":
    sys.exit(CASES.main())
