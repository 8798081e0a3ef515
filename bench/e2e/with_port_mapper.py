#!/usr/bin/python3
"""Runs a command in a network of its own with a port mapper of its own, as
the VXI-11 end-to-end tests do (tests/support/duo_e2e/port_mapper.py): the
loopback up, a fresh /run and an rpcbind answering on 127.0.0.1.

    with_port_mapper.py <command> [arguments...]

The PC's own network usually has no port mapper, and a network namespace
made by hand has its loopback down until it is brought up: in either the
VXI-11 benchmark finds nobody on 127.0.0.1 and is skipped.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from duo_e2e.port_mapper import own_port_mapper  # noqa: E402

if len(sys.argv) < 2:
    sys.exit(__doc__)
own_port_mapper()
sys.exit(subprocess.call(sys.argv[1:]))
