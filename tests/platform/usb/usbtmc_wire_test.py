#!/usr/bin/python3
"""USBTMC-USB488 on the simulated bus against pyvisa-py's USBTMC messages.

"sensor": the Bulk-OUT messages are built by pyvisa-py's builders (TRIGGER
and the class requests, which it has no builder for, with struct from the
class definitions); the simulated sensor must take them as they are, and
its Bulk-IN replies must parse with pyvisa-py's BulkInMessage.from_bytes.
"link": the firmware's sensor link sends DevDepMsgOut of "*IDN?\n" (tag 2),
a request for 2048 bytes (tag 3) and a TRIGGER (tag 4): the bytes the
sensor received must equal pyvisa-py's, and the reply must parse.
Skipped (77) when pyvisa-py or python3-usb cannot be imported.

    usbtmc_wire_test.py sensor <usbtmc_wire_tool>
    usbtmc_wire_test.py link <usbtmc_link_tool>
"""
import struct
import subprocess
import sys

try:
    from pyvisa_py.protocols import usbtmc
except ImportError as e:  # pyvisa-py or its python3-usb dependency missing
    print(f"skipped: {e}")
    sys.exit(77)

IDN = b"Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n"


KINDS = ("Control", "BulkOut", "BulkIn", "InterruptIn")


def run(tool, lines=()):
    out = subprocess.run([tool], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise SystemExit(f"tool failed ({out.returncode}): {out.stderr}")
    words = (line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
    return [(kind, bytes.fromhex(hexbytes)) for kind, hexbytes in words if kind in KINDS]


def check(cond, what):
    if not cond:
        raise SystemExit(f"FAILED: {what}")
    print(f"ok: {what}")


def link(tool):
    log = run(tool)
    outs = [b for kind, b in log if kind == "BulkOut"]
    ins = [b for kind, b in log if kind == "BulkIn"]
    check(len(outs) == 3, "the link sent three messages")
    check(outs[0] == bytes(usbtmc.BulkOutMessage.build_array(2, True, b"*IDN?\n")),
          "DevDepMsgOut of *IDN? (tag 2) is pyvisa-py's message, 20 bytes")
    check(outs[1] == bytes(usbtmc.BulkInMessage.build_array(3, 2048, None)),
          "the request for 2048 bytes (tag 3) is pyvisa-py's")
    check(outs[2] == struct.pack("BBBx", 128, 4, ~4 & 0xFF) + bytes(8), "the TRIGGER (tag 4) is the class's")
    reply = usbtmc.BulkInMessage.from_bytes(ins[0])
    check(reply.btag == 3 and reply.data == IDN, "the sensor's reply parses with the identity")
    print("usbtmc link wire format: passed")


def main():
    if sys.argv[1] == "link":
        link(sys.argv[2])
        return
    tool = sys.argv[2]
    idn_query = usbtmc.BulkOutMessage.build_array(2, True, b"*IDN?\n")
    request = usbtmc.BulkInMessage.build_array(3, 2048, None)
    trigger = struct.pack("BBBx", 128, 4, ~4 & 0xFF) + bytes(8)
    check(len(idn_query) == 20 and idn_query[:12] == bytes.fromhex("0102fd000600000001000000"),
          "pyvisa-py's DEV_DEP_MSG_OUT of *IDN? with tag 2 is the 20 bytes the class defines")
    check(request == bytes.fromhex("0203fc000008000000000000"), "its request for 2048 bytes with tag 3")
    check(trigger == bytes.fromhex("8004fb000000000000000000"), "the TRIGGER of tag 4")

    log = run(tool, ["out " + idn_query.hex(), "out " + request.hex(), "in 2084", "out " + trigger.hex()])
    outs = [b for kind, b in log if kind == "BulkOut"]
    ins = [b for kind, b in log if kind == "BulkIn"]
    check(outs == [bytes(idn_query), bytes(request), trigger], "the sensor took the three messages as they are")
    check(len(ins) == 1, "one Bulk-IN reply")
    reply = usbtmc.BulkInMessage.from_bytes(ins[0])
    check(reply.msgid == usbtmc.MsgID.dev_dep_msg_in and reply.btag == 3, "the reply is DEV_DEP_MSG_IN of tag 3")
    check(reply.transfer_attributes & 1 == 1, "with end of message")
    check(reply.data == IDN, "carrying the identity")
    check(len(ins[0]) % 4 == 0, "padded to a multiple of four")

    # A reply split by a small maximum: two messages, end of message on the last.
    first = usbtmc.BulkInMessage.build_array(5, 10, None)
    second = usbtmc.BulkInMessage.build_array(6, 2048, None)
    log = run(tool, ["out " + usbtmc.BulkOutMessage.build_array(4, True, b"*IDN?\n").hex(),
                     "out " + first.hex(), "in 2084", "out " + second.hex(), "in 2084"])
    parts = [usbtmc.BulkInMessage.from_bytes(b) for kind, b in log if kind == "BulkIn"]
    check([p.btag for p in parts] == [5, 6], "each part has its request's tag")
    check([p.transfer_attributes & 1 for p in parts] == [0, 1], "end of message on the last part only")
    check(parts[0].data + parts[1].data == IDN, "the parts make the identity")

    # READ_STATUS_BYTE (USB488): the control answer, then 0x80 | tag and the status byte on Interrupt-IN.
    setup = struct.pack("<BBHHH", 0xA1, 128, 0x05, 0, 3)
    log = run(tool, ["out " + usbtmc.BulkOutMessage.build_array(2, True, b"*ESE 1;*SRE 32\n").hex(),
                     "ctl " + setup.hex(), "intr"])
    control = [b for kind, b in log if kind == "Control"]
    check(control[0] == setup + bytes([1, 5, 0]), "READ_STATUS_BYTE is answered SUCCESS with its tag")
    check([b for kind, b in log if kind == "InterruptIn"] == [bytes([0x85, 0])], "the status byte comes on Interrupt-IN")
    print("usbtmc wire format: passed")


if __name__ == "__main__":
    main()
