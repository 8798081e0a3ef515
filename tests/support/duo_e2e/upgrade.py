"""The messages pmupgrade sends, as the upgrade tests expect them of a run:
its opening (the identity, the motherboard's version, the start of the
upgrade) and the steps of one image (sector size, init, the image as one
block, done), each with the error queue read after it.

    expected = OPENING + image_steps("QVAP", len(image)) + ["*IDN?"] + START
"""

START = ["*cls", "DIAG:UPD:STARt", ":SYST:ERR?"]
OPENING = ["*IDN?", "DIAG:HW:INFO? MBOARD"] + START


def image_steps(code, length):
    """The messages that send the image `code` of `length` bytes."""
    return ["DIAG:SCPI:DEBUG ON", "*cls", "DIAG:UPD:SSIZ? " + code,
            "DIAG:UPD:INIT? %s,%d,%d" % (code, length, length), ":SYST:ERR?",
            "DIAG:UPD:BLOC? #%d%d" % (len(str(length)), length), ":SYST:ERR?", "DIAG:UPD:DONE"]
