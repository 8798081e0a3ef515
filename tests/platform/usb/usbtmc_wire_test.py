#!/usr/bin/python3
"""The simulated USBTMC-USB488 sensor against pyvisa-py's USBTMC messages.

The Bulk-OUT messages are built by pyvisa-py's builders (TRIGGER and the
class requests, which it has no builder for, with struct from the class
specifications); the sensor must take them as they are, and its Bulk-IN
replies must parse with pyvisa-py's BulkInMessage.from_bytes.  Skipped (77)
when pyvisa-py or python3-usb cannot be imported.

    usbtmc_wire_test.py <usbtmc_wire_tool>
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


def run(tool, lines):
    out = subprocess.run([tool], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise SystemExit(f"tool failed ({out.returncode}): {out.stderr}")
    return [(kind, bytes.fromhex(hexbytes)) for kind, hexbytes in
            (line.split(" ", 1) if " " in line else (line, "") for line in out.stdout.splitlines())]


def check(cond, what):
    if not cond:
        raise SystemExit(f"FAILED: {what}")
    print(f"ok: {what}")


def main():
    tool = sys.argv[1]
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
