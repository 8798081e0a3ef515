#!/usr/bin/python3
"""Firmware update of the host images end to end, as the upgrade client
sends it: PyVISA over the raw socket, one block per image, SYST:ERR? after
each step.

    update_e2e.py DUOFW

Starts DUOFW on a fresh state folder (the boot code writes the factory set),
loads a main application of version A2.01.03 made by tools/hostimage.py and
restarts it with DIAG:HW:HOST:REB (the connection closes, the program starts
again on the same folder): *IDN? reports the started
image's version and the saved states are gone.  In the same session a panel
program (tools/panelimage.py), a motherboard configuration image and a DSP
application of revision 2.7 (tools/dapimage.py) land: in the panel
simulator's program, in the M25P80 model's file, and after the restart as
channel A's board's DSP revision.  Refused images leave the
version, the boot table and the first sector of the main application as they
were (a block cut short is the in-process tests': over a socket the
instrument waits for the bytes it was promised).  RECovery ON and OFF switch between the recovery and the main image.  A
client that leaves mid-block leaves the update to the next client; a boot
flash that stops the program in the middle of writing the main application
leaves the recovery application to start, from which a full update restores
the main one.  Exit 77 (skipped) without PyVISA and pyvisa-py.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.panel import key_read  # noqa: E402
from duo_e2e.scpi import definite_block, error_texts, errors, visa_closed, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import dapimage  # noqa: E402
import hostimage  # noqa: E402
import panelimage  # noqa: E402

SECTOR = 65536
STOP_EXIT = 75   # the boot flash's stop setting ends the program with it
MAIN_IMAGE = hostimage.make_image("A2.01.03", 3 * SECTOR, seed=1)




def restarted(fw, since):
    """True once the same process has started again (the program restarts
    itself on a reboot) and its power-up network restart is done."""
    if not fw.wait_for_line(STARTED, 90, since):
        return False
    if RESTARTING in fw.text()[since:]:
        return fw.wait_for_line(RESTARTED, 60, since)
    return True


def send_image(inst, keyword, image, announced=None, body=None, reply_seconds=3):
    """Part of the upgrade client's sequence for one image; the errors of
    each step and the replies of INIT? and BLOC?.  A refused BLOC? answers
    nothing, so its reply is awaited `reply_seconds` only; an image that is
    taken is checked and programmed before the reply, which a sanitizer
    build on a loaded machine may take minutes for."""
    steps = {}
    inst.write("*cls")
    steps["ssize"] = inst.query(f"DIAG:UPD:SSIZ? {keyword}").strip()
    announced = len(image) if announced is None else announced
    inst.write(f"DIAG:UPD:INIT? {keyword},{announced},{announced}")
    steps["init_reply"] = read_reply(inst)
    steps["init"] = errors(inst)
    data = definite_block(image) if body is None else body
    inst.write_raw(b"DIAG:UPD:BLOC? " + data + b"\n")
    steps["block_reply"] = read_reply(inst, reply_seconds)
    steps["block"] = errors(inst)
    inst.write("DIAG:UPD:DONE")
    steps["done"] = errors(inst)
    return steps


def read_reply(inst, seconds=3):
    """The reply of a query that may have been refused (then none comes)."""
    old = inst.timeout
    inst.timeout = seconds * 1000
    try:
        return inst.read().strip()
    except Exception:
        return None
    finally:
        inst.timeout = old


def idn_version(inst):
    return inst.query("*IDN?").strip().split(",")[3]


def flash(state_dir, offset, length):
    with open(os.path.join(state_dir, "bootflash.bin"), "rb") as f:
        f.seek(offset)
        return f.read(length)


def boot_table(state_dir):
    with open(os.path.join(state_dir, "eeprom.bin"), "rb") as f:
        f.seek(270)
        return f.read(16)


def state_file(state_dir, name):
    with open(os.path.join(state_dir, name), "rb") as f:
        return f.read()


def dsp_revision(inst, board="DAP_A"):
    """The DSP application's revision in the board's information text."""
    fields = inst.query(f"DIAG:HW:INFO? {board}").strip().strip('"').split(",")
    for name, value in zip(fields, fields[1:]):
        if name == "DSP App Firmware Revision":
            return value
    return None


@CASES.case("the update session")
def session(bench):
    inst = bench.visa()
    factory = flash(bench.state_dir, 28, 16).rstrip(b"\0").decode()
    check("fresh: *IDN? ends with the build's version", idn_version(inst) == factory, factory)

    inst.write("*SAV 1")
    check("a state saved", errors(inst) == [])
    inst.write("*cls;:DIAG:UPD:STARt")
    check("update mode starts", errors(inst) == [])
    steps = send_image(inst, "QVAP", MAIN_IMAGE, reply_seconds=240)
    check("QVAP: SSIZ? 65536", steps["ssize"].lstrip("+") == "65536", steps)
    check("QVAP: INIT? and BLOC? answer 0, no error",
          steps["init_reply"].lstrip("+") == "0" and steps["block_reply"].lstrip("+") == "0"
          and steps["init"] == [] and steps["block"] == [] and steps["done"] == [], steps)

    # The other boards' images in the same session.
    panel = panelimage.make_image(1000, seed=3)
    steps = send_image(inst, "FPAP", panel, reply_seconds=240)
    check("FPAP: SSIZ? -1, the program taken",
          steps["ssize"] == "-1" and steps["block"] == [] and steps["done"] == [], steps)
    check("FPAP: the panel simulator holds the program",
          state_file(bench.state_dir, "panel_program.hex") == panel.replace(b"\r\n", b"\n"))
    mb_image = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(3000))
    steps = send_image(inst, "MBAP", mb_image, reply_seconds=240)
    check("MBAP: SSIZ? -1, the image taken",
          steps["ssize"] == "-1" and steps["block"] == [] and steps["done"] == [], steps)
    check("MBAP: the M25P80 model holds the image",
          state_file(bench.state_dir, "m25p80.bin")[:len(mb_image)] == mb_image)
    fresh_dsp = dsp_revision(inst)
    check("fresh: channel A's board runs a DSP application", fresh_dsp not in (None, "0.0", "2.7"), fresh_dsp)
    steps = send_image(inst, "D1DSP", dapimage.make_image("DSP", "2.7", 3 * SECTOR + 100, seed=6),
                       reply_seconds=240)
    check("D1DSP: SSIZ? 65536, the image taken",
          steps["ssize"].lstrip("+") == "65536" and steps["init_reply"].lstrip("+") == "0"
          and steps["block"] == [] and steps["done"] == [], steps)

    inst.write("DIAG:UPD:END")
    check("END", errors(inst) == [])
    since = len(bench.fw.text())
    inst.write("DIAG:HW:HOST:REB")
    check("REBoot closes the connection", visa_closed(inst, 30))
    bench.recover()
    check("REBoot restarts duofw", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    inst = bench.visa()
    check("after the update *IDN? reports A2.01.03", idn_version(inst) == "A2.01.03", idn_version(inst))
    check("after REBoot channel A's board runs DSP application 2.7", dsp_revision(inst) == "2.7",
          dsp_revision(inst))
    inst.write("*RCL 1")
    check("the state saved before is gone", errors(inst) != [])


@CASES.case("refused images")
def refused_images(bench):
    inst = bench.visa()
    # Refused images: nothing changes.
    before = (flash(bench.state_dir, 0, SECTOR), boot_table(bench.state_dir))
    flipped = bytearray(MAIN_IMAGE)
    flipped[0x8123] ^= 1
    bad_sum = bytearray(MAIN_IMAGE)
    bad_sum[14] ^= 0x40
    dsp = b"DSP" + bytes(MAIN_IMAGE[3:])
    refused = [
        ("flipped body byte", "QVAP", bytes(flipped), None, None),
        ("wrong header checksum", "QVAP", bytes(bad_sum), None, None),
        ("fewer bytes than announced", "QVAP", MAIN_IMAGE[:2 * SECTOR], None,
         definite_block(MAIN_IMAGE[:2 * SECTOR])),
        ("DSP image as QVAP", "QVAP", dsp, None, None),
        ("image over its room", "QVAP", MAIN_IMAGE, 0x3F0000, definite_block(MAIN_IMAGE)),
    ]
    for name, keyword, image, announced, body in refused:
        if name == "fewer bytes than announced":
            announced = len(MAIN_IMAGE)
        inst.write("*cls;:DIAG:UPD:STARt")
        steps = send_image(inst, keyword, image, announced, body)
        inst.write("DIAG:UPD:END")
        check(f"refused ({name}): DONE gives -310", steps["done"] == [-310], steps)
        check(f"refused ({name}): flash and boot table unchanged",
              (flash(bench.state_dir, 0, SECTOR), boot_table(bench.state_dir)) == before)
    check("refused images: version unchanged", idn_version(inst) == "A2.01.03")


@CASES.case("a refusal says why; END after it gives the meter back")
def refusal_texts(bench):
    inst = bench.visa()
    flipped = bytearray(MAIN_IMAGE)
    flipped[0x8123] ^= 1
    # The image, what BLOC? queues, what DONE queues.
    cases = [
        ("cut to 2 of 3 sectors", MAIN_IMAGE[:2 * SECTOR], "image size: 131072 of %d bytes" % len(MAIN_IMAGE)),
        ("a flipped byte", bytes(flipped), "image digest or header check failed"),
    ]
    bench.fw.type_line("messOn")   # FPAN's trace of each key it reads
    for name, image, why in cases:
        inst.write("*cls;:DIAG:UPD:STARt")
        inst.write(f"DIAG:UPD:INIT? QVAP,{len(MAIN_IMAGE)},{len(MAIN_IMAGE)}")
        read_reply(inst)
        inst.write_raw(b"DIAG:UPD:BLOC? " + definite_block(image) + b"\n")
        read_reply(inst)
        block = error_texts(inst)
        check(f"{name}: BLOC? says what is wrong", len(block) == 1 and why in block[0], block)
        inst.write("DIAG:UPD:DONE")
        done = error_texts(inst)
        check(f"{name}: DONE says the update was refused",
              len(done) == 1 and done[0].startswith("-310,") and "update refused" in done[0], done)
        inst.write("DIAG:UPD:END")
        end = error_texts(inst)
        check(f"{name}: END says nothing was updated", len(end) == 1 and "nothing was updated" in end[0], end)
        # The meter goes on as before the update, without a restart.
        reading = inst.query("FETC1?").strip()
        check(f"{name}: channel A measures again", abs(float(reading) + 10) < 0.1, reading)
        check(f"{name}: version unchanged", idn_version(inst) == "A2.01.03")
        # The keys STARt locked work again (in local: the client's commands made the panel remote).
        bench.fw.type_line("SocketsRemoteGoToLocal")
        check(f"{name}: a key reaches FPAN again", key_read(bench, 81),
              bench.fw.text()[-2000:])


@CASES.case("the recovery image")
def recovery(bench):
    inst = bench.visa()
    # A recovery application of its own version, then the marker.
    steps = send_image(inst, "HREC", hostimage.make_image("A2.00.99", 2 * SECTOR, seed=2),
                       reply_seconds=240)
    check("HREC lands", steps["done"] == [] and steps["block"] == [], steps)
    inst.write("DIAG:UPD:RECovery ON")
    check("RECovery ON", errors(inst) == [])
    bench.stop()
    inst = bench.visa()
    check("RECovery ON: the recovery image starts", idn_version(inst) == "A2.00.99", idn_version(inst))
    inst.write("DIAG:UPD:RECovery OFF")
    check("RECovery OFF", errors(inst) == [])
    check("the sector otherwise unchanged", flash(bench.state_dir, 0, SECTOR) == MAIN_IMAGE[:SECTOR])
    bench.stop()
    inst = bench.visa()
    check("RECovery OFF: the main image starts", idn_version(inst) == "A2.01.03", idn_version(inst))


@CASES.case("a client leaving mid-block")
def client_leaving(bench):
    inst = bench.visa()
    # A client leaving mid-block leaves the update to the next client.
    bench.recover()
    c = LineClient(bench.fw.port(RAW), 10)
    c.send(f"DIAG:UPD:INIT? QVAP,{3 * SECTOR},{3 * SECTOR}\n")
    c.line()
    c.send(b"DIAG:UPD:BLOC? " + definite_block(MAIN_IMAGE)[:SECTOR])
    time.sleep(0.5)   # the half block reaches the instrument before the client goes
    c.sock.close()
    inst = bench.visa()
    second = hostimage.make_image("A2.01.04", 3 * SECTOR, seed=4)
    steps = send_image(inst, "QVAP", second, reply_seconds=240)
    check("after a client left mid-block the next update succeeds",
          steps["init"] == [] and steps["block"] == [] and steps["done"] == [], steps)
    bench.stop()


@CASES.case("a boot flash stopped mid-write")
def stopped_mid_write(bench):
    # The boot flash ends the program after two sectors of a QVAP update.
    with open(os.path.join(bench.state_dir, "bootflash-stop"), "w") as f:
        f.write("2\n")
    inst = bench.visa()
    big = hostimage.make_image("A2.01.05", 4 * SECTOR, seed=5)
    inst.write(f"DIAG:UPD:INIT? QVAP,{len(big)},{len(big)}")
    read_reply(inst)
    inst.write_raw(b"DIAG:UPD:BLOC? " + definite_block(big) + b"\n")
    deadline = time.monotonic() + 60
    while bench.fw.running() and time.monotonic() < deadline:
        time.sleep(0.2)
    check("the stop setting ends the program", bench.fw.proc.poll() == STOP_EXIT, bench.fw.proc.poll())
    bench.kill()
    inst = bench.visa()
    check("a broken main image: the recovery image starts", idn_version(inst) == "A2.00.99", idn_version(inst))
    steps = send_image(inst, "QVAP", big, reply_seconds=240)
    check("a full update from the recovery image", steps["done"] == [] and steps["block"] == [], steps)
    bench.stop()
    inst = bench.visa()
    check("the main application is back", idn_version(inst) == "A2.01.05", idn_version(inst))
    bench.stop("last run ends cleanly")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, start_seconds=90, visa_timeout=60000, shell=True)))
