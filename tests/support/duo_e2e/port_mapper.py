"""A network of the test's own with a port mapper of its own.

    from duo_e2e.port_mapper import own_port_mapper
    own_port_mapper()

Called first thing in a test script, it runs the script again in a network
and mount namespace of its own (`unshare --net --mount`): there the loopback
is up, /run is a fresh tmpfs (rpcbind's socket and lock files) and an
rpcbind of the test's own answers on 127.0.0.1.  So a test that registers
programs with a port mapper meets no other test's registrations and no port
mapper of the PC, and tests like it run side by side.  Outside the namespace
it does not return: it ends the process with the script's status.  Inside it
returns once the port mapper answers, and stops that port mapper by its pid
when the script ends.  Where no namespace can be made (not root, or no
unshare, ip or rpcbind) the script is skipped (exit 77), and fails under
CI=true.
"""
import atexit
import os
import shutil
import subprocess
import sys
import time

_INSIDE = "DUO_OWN_PORT_MAPPER"
SKIP = 77
_ANSWER_WAIT = 10.0  # s a fresh rpcbind may take to answer on a loaded machine


def _tools_present():
    return all(shutil.which(t) for t in ("unshare", "ip", "mount", "rpcbind", "rpcinfo"))


def _answers():
    r = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, timeout=10)
    return r.returncode == 0


def _start_inside():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    rpcbind = subprocess.Popen(["rpcbind", "-f"])

    def stop():
        rpcbind.terminate()
        try:
            rpcbind.wait(10)
        except subprocess.TimeoutExpired:
            rpcbind.kill()
            rpcbind.wait()

    atexit.register(stop)
    deadline = time.monotonic() + _ANSWER_WAIT
    while not _answers():
        if rpcbind.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def cannot(why):
    failing = os.environ.get("CI") == "true"
    print(("FAIL: " if failing else "SKIP: ") + why, flush=True)
    sys.exit(1 if failing else SKIP)


def own_port_mapper():
    if os.environ.get(_INSIDE) == "1":
        if not _start_inside():
            cannot("the test's own rpcbind does not answer on 127.0.0.1")
        return
    if os.geteuid() != 0 or not _tools_present():
        cannot("no network of the test's own (root, unshare, ip and rpcbind are needed)")
    env = dict(os.environ, **{_INSIDE: "1"})
    # --kill-child: the script inside ends with this process, however it ends.
    command = ["unshare", "--net", "--mount", "--fork", "--kill-child", sys.executable] + sys.argv
    sys.stdout.flush()
    sys.exit(subprocess.call(command, env=env))
