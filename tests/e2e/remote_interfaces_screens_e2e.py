#!/usr/bin/python3
"""The remote-interface screens end to end: keys through the front panel,
the screens read back as PNG (HCOP:SDUM:DATA?) with Pillow and the
committed glyphs (tests/support/screen_text.py), PyVISA on the raw socket.

    remote_interfaces_screens_e2e.py DUOFW

Starts DUOFW on a fresh state folder (serial number MY12345678 in
factory.conf).  A client's command turns the panel remote, so the keys go
through SYST:KEY, LOCAL first.  Checks:
  - System (68), softkey 2 (74): "Remote Interfaces" with the GPIB box, its
    address as SYST:COMM:GPIB:ADDR? answers, the MAC address and the current
    IP address as the LAN commands answer, the "Lan:" line and the "Status:"
    line, "Initialized" after the network's one start;
    the box lines in pen 9, the address field in the focused pen;
  - digits on the address field open its entry; after Enter the address is
    the new one, also after a restart; a digit on a check box changes
    nothing;
  - Down to the DHCP box and Done: DHCP off and the box empty; again: DHCP
    and Auto-IP on;
  - SYST:COMM:GPIB:ADDR 12 redraws the field without a key;
    after SYST:COMM:LAN:RESTart (which closes the LAN's connections, so the
    screen is read again once it is back) the status line reads "Running";
  - the manual screen (softkey 4): digits into the four address octets make
    SYST:COMM:LAN:ADDR? the joined address; Right from octet 4 focuses
    octet 1, Up from octet 1 the first octet of DNS 3;
  - the DHCP screen (softkey 2): SYST:COMM:LAN:HNAM "bench7" shows; manual
    DNS off shows the octets in pen 9 on pen 16, and Up from the host name
    reaches the check box, where Done turns manual DNS on: pen 1 on pen 8,
    and Up from the host name (the screen shown again) reaches DNS 3
    octet 1;
  - the USB screen (softkey 6, then 3): the seven rows, the identifiers and
    the serial number *IDN? reports; with the PC's USB port attached
    (tools/usbport.py) its connection row changes; no field lit; keys change
    nothing;
  - SERV:LAN:PHOS: the host name is "C-", the model's first six characters
    and "-45678", on the summary too;
  - a menu key on the summary hides it: Channel (69), whose own menu then
    covers the measurement area, and Meas Setup (71), after which the
    measurement windows are back;
  - a manual address (SYST:COMM:LAN:ADDR "10.1.2.3", :SMAS, :DGAT "10.1.2.1",
    DHCP and Auto-IP off, Manual on), after a restart: the network starts on
    it (the console's NetworkStartComplete line, Static), and the console's
    LAN settings, the CURRent queries and the summary's IP address row give
    it, its mask and its gateway;
  - the summary, the LAN queries and the console agree, and again after a
    restart: the DNS servers of the console's last LAN settings,
    "Initialized" (the network's one start),
    the Manual box as SYST:COMM:LAN:MANUAL? and the console's static state,
    the MAC address SYST:COMM:LAN:MAC? answers, unicast and locally
    administered, the same after the restart; SYST:COMM:LAN:DNAM? and
    :CURR:DNAM? answer an empty domain name alike, also after *RST.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import ask, keep_screen, pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()

CASES = Cases()
FONTS = ScreenFonts()
SECONDS = 30

LOCAL, SYSTEM, CHANNEL, MEAS_SETUP = 65, 68, 69, 71
SOFT = {n: 72 + n for n in range(1, 7)}
DIGIT = {"7": 81, "8": 82, "9": 83, "5": 84, "4": 85, "6": 86, "1": 87, "2": 88, "3": 89, "0": 91}
UP, LEFT, DONE, RIGHT, DOWN = 93, 94, 95, 96, 97
ENTER = SOFT[2]   # of the Enter/Cancel menu

BLACK, YELLOW, WHITE, GREY, LIGHT_GREY = (0, 0, 0), (255, 255, 0), (255, 255, 255), (160, 160, 160), (208, 208, 208)
WINDOW = (1, 16)   # the screens' window on the root window
SCREEN_AREA = (1, 16, 236, 223)


def pixel(pixels, x, y):
    """The pen's colour at (x, y) of the screens' window."""
    return pixels[(y + WINDOW[1]) * 320 + x + WINDOW[0]]


def text_at(pixels, text, x, y, colour=BLACK, slack=3):
    """True when `text` in font 2 stands at (x, y) of the window (a few
    pixels either way, the font's own offsets)."""
    sx, sy = x + WINDOW[0], y + WINDOW[1]
    return FONTS.find(pixels, text, 2, colour, (sx - slack, sy - slack, sx + 60 + 8 * len(text), sy + 16)) is not None


def anywhere(pixels, text, colour=BLACK):
    return FONTS.find(pixels, text, 2, colour, SCREEN_AREA) is not None


def shows(visa, test, seconds=SECONDS):
    return until(lambda: test(screen_pixels(visa)), seconds)


def to_summary(visa):
    # After a restart the panel holds its keys while a sensor's EEPROM is
    # read, which on a loaded machine may outlast the start-up line: the
    # walk (the same from anywhere) is pressed again until the summary shows.
    for _ in range(3):
        keys(visa, [LOCAL, SYSTEM, SOFT[2]])
        if shows(visa, lambda p: text_at(p, "Remote Interfaces", 70, 2)):
            return True
    return False


def unquoted(text):
    return text.strip().strip('"')


MANUAL_BOX_X = 205
DNS_ROWS = (100, 155, 236, 185)   # the DNS servers' value rows, of the window


def ticked(pixels, box_x):
    """The check box at (box_x, 62) of the window holds its tick."""
    return pixel(pixels, box_x + 6, 66) == BLACK or pixel(pixels, box_x + 3, 68) == BLACK


def console_lan(bench):
    """The DNS servers and the static state of the console's last LAN
    settings block."""
    text = bench.fw.text()
    servers = text[text.rindex("DNS Server(s):"):].split("\n")[0].split()[-1].split(":")
    static = text[text.rindex("Static State:"):].split("\n")[0].split()[-1]
    return servers, static


def dns_shown(pixels, server):
    x0, y0, x1, y1 = DNS_ROWS
    return FONTS.find(pixels, server, 2, BLACK, (x0 + WINDOW[0], y0 + WINDOW[1], x1 + WINDOW[0], y1 + WINDOW[1]))


def lan_values(bench):
    """The summary's MAC address, DNS servers, status line and Manual box as
    the screen, the queries and the console give them, each checked against
    the others; the values."""
    visa = bench.visa()
    check("the summary", to_summary(visa))
    # The values are read once the console's last block and the screen agree.
    def agreed():
        servers, static = console_lan(bench)
        p = screen_pixels(visa)
        return (all(dns_shown(p, s) is not None for s in set(servers)) and text_at(p, "Initialized", 100, 196) and
                ticked(p, MANUAL_BOX_X) == (static == "ON"))
    check("the screen shows the console's DNS servers, Initialized and its Manual setting", until(agreed, 60),
          console_lan(bench))
    servers, static = console_lan(bench)
    p = screen_pixels(visa)
    if "255.255.255.255" not in servers:
        check("no DNS server reads 255.255.255.255", dns_shown(p, "255.255.255.255") is None)
    manual = ask(visa, "SYST:COMM:LAN:MANUAL?")
    check("SYST:COMM:LAN:MANUAL? answers as the box and the console show", manual == ("1" if static == "ON" else "0"),
          (manual, static))
    mac = unquoted(ask(visa, "SYST:COMM:LAN:MAC?"))
    first = int(mac.split(":")[0], 16)
    check(f"the MAC address {mac} is unicast and locally administered", first & 1 == 0 and first & 2 == 2)
    check("and the summary shows it", text_at(p, mac, 100, 79))
    return mac, servers, static


# First, on the fresh folder, whose first start brings the factory LAN
# settings in.
@CASES.case("the summary agrees with the queries and the console, after a restart too")
def agreement(bench):
    before = lan_values(bench)
    bench.stop()
    check("after a restart the same values", lan_values(bench) == before)


@CASES.case("the summary")
def summary(bench):
    visa = bench.visa()
    set_up(visa, "SYST:COMM:LAN:DHCP ON")
    check("System, softkey 2: the summary", to_summary(visa))
    gpib = ask(visa, "SYST:COMM:GPIB:ADDR?").lstrip("+")
    mac = unquoted(ask(visa, "SYST:COMM:LAN:MAC?"))
    ip = unquoted(ask(visa, "SYST:COMM:LAN:CURR:ADDR?"))
    p = screen_pixels(visa)
    for text, x, y in (("GPIB (IEEE-488)", 9, 15), ("Address", 10, 28), ("MAC address", 8, 79), (mac, 100, 79),
                       ("IP address", 8, 92), (ip, 100, 92), ("Lan:", 8, 183), ("Status:", 8, 196),
                       ("Initialized", 100, 196), ("Network", 10, 49)):
        check(f"{text!r} at ({x}, {y})", text_at(p, text, x, y))
    check(f"the GPIB address {gpib} in its field", text_at(p, gpib, 68, 28))
    check("the box lines in pen 9", all(pixel(p, x, y) == GREY for x, y in ((3, 30), (50, 45), (3, 100), (232, 150),
                                                                             (100, 77))))
    check("the address field in the focused pen", pixel(p, 66, 27) == YELLOW)


@CASES.case("the preset host name")
def preset_hostname(bench):
    visa = bench.visa()
    model = ask(visa, "*IDN?").split(",")[1].strip()
    visa.write("SERV:LAN:PHOS")
    expected = f"C-{model[:6]}-45678"
    check(f"SYST:COMM:LAN:HNAM? is {expected}", unquoted(ask(visa, "SYST:COMM:LAN:HNAM?")) == expected,
          ask(visa, "SYST:COMM:LAN:HNAM?"))
    check("the summary", to_summary(visa))
    # The row shows the running host name, which the LAN's name cache gives
    # within a bounded wait (else the address): the preset is sent again
    # until the cache has answered with the new name.
    def preset_shown():
        visa.write("SERV:LAN:PHOS")
        return shows(visa, lambda p: text_at(p, expected, 100, 131), 3)
    check("its host-name row shows it", until(preset_shown, SECONDS))


@CASES.case("the GPIB address from the keys")
def gpib_entry(bench):
    visa = bench.visa()
    check("the summary", to_summary(visa))
    keys(visa, [DIGIT["1"], DIGIT["3"], ENTER])
    check("after Enter the address is 13", until(lambda: ask(visa, "SYST:COMM:GPIB:ADDR?") == "+13", SECONDS))
    check("and the field shows it", shows(visa, lambda p: text_at(p, "13", 68, 28)))
    dhcp = ask(visa, "SYST:COMM:LAN:DHCP?")
    keys(visa, [DOWN, DIGIT["7"]])
    check("a digit on a check box changes nothing",
          ask(visa, "SYST:COMM:GPIB:ADDR?") == "+13" and ask(visa, "SYST:COMM:LAN:DHCP?") == dhcp)
    bench.stop()
    check("the address after a restart", ask(bench.visa(), "SYST:COMM:GPIB:ADDR?") == "+13")


@CASES.case("the DHCP box")
def dhcp_box(bench):
    visa = bench.visa()
    set_up(visa, "SYST:COMM:LAN:DHCP ON")
    check("the summary", to_summary(visa))
    keys(visa, [DOWN, DONE])
    check("Done on the DHCP box: DHCP off", until(lambda: ask(visa, "SYST:COMM:LAN:DHCP?") == "0", SECONDS))
    check("and the box empty", shows(visa, lambda p: pixel(p, 51, 66) != BLACK and pixel(p, 48, 68) != BLACK))
    keys(visa, [DONE])
    check("again: DHCP on", until(lambda: ask(visa, "SYST:COMM:LAN:DHCP?") == "1", SECONDS))
    check("and Auto-IP on", ask(visa, "SYST:COMM:LAN:AIP?") == "1")


@CASES.case("the summary follows the instrument")
def follows(bench):
    visa = bench.visa()
    check("the summary", to_summary(visa))
    visa.write("SYST:COMM:GPIB:ADDR 12")
    check("SYST:COMM:GPIB:ADDR 12 redraws the field", shows(visa, lambda p: text_at(p, "12", 68, 28)))
    since = len(bench.fw.text())
    visa.write("SYST:COMM:LAN:REST")
    bench.recover()   # the restart closes the LAN's connections
    check("the LAN manager restarts the network", bench.fw.wait_for_line("Restarting network.", 30, since))
    check("and has restarted it", bench.fw.wait_for_line("Restart network is completed.", 60, since))
    visa = bench.visa()
    check("then the status line reads Running", shows(visa, lambda p: text_at(p, "Running", 100, 196), 60))


def focused(p, x, y):
    return pixel(p, x, y) == YELLOW


OCTET_X = (111, 139, 167, 195)


@CASES.case("the manual screen")
def manual(bench):
    visa = bench.visa()
    set_up(visa, "SYST:COMM:LAN:MANUAL ON")
    check("the summary", to_summary(visa))
    keys(visa, [SOFT[4]])
    check("softkey 4: the manual screen", shows(visa, lambda p: text_at(p, "Network - Manual", 70, 6)))
    address = lambda: unquoted(ask(visa, "SYST:COMM:LAN:ADDR?")).split(".")
    octets = ("10", "20", "30", "40")
    # When an entry's pop-up goes the screen may be drawn again whole, which
    # makes its default field, octet 1, current again: each octet is reached
    # from the one the screen shows focused.
    for i, octet in enumerate(octets):
        check("no entry's pop-up", shows(visa, lambda p: p[150 * 320 + 20] == LIGHT_GREY))
        at = [k for k in range(4) if focused(screen_pixels(visa), OCTET_X[k] - 2, 31)]
        keys(visa, [RIGHT] * ((i - at[0]) % 4 if at else 0))
        check(f"octet {i + 1} focused", shows(visa, lambda p: focused(p, OCTET_X[i] - 2, 31)))
        keys(visa, [DIGIT[d] for d in octet] + [ENTER])
        check(f"octet {i + 1} entered", until(lambda: address()[i] == octet, SECONDS), address())
    check("no entry's pop-up", shows(visa, lambda p: p[150 * 320 + 20] == LIGHT_GREY))
    check("the four octets make the address", address() == list(octets), address())
    keys(visa, [RIGHT])
    check("Right from octet 4 focuses octet 1", shows(visa, lambda p: focused(p, OCTET_X[0] - 2, 31)))
    keys(visa, [UP])
    check("Up from octet 1 the first octet of DNS 3", shows(visa, lambda p: focused(p, OCTET_X[0] - 2, 166)))


@CASES.case("the DHCP screen")
def dhcp_screen(bench):
    visa = bench.visa()
    set_up(visa, "SYST:COMM:LAN:DHCP ON")
    check("the summary", to_summary(visa))
    keys(visa, [SOFT[2]])
    check("softkey 2: the DHCP screen", shows(visa, lambda p: text_at(p, "Network - DHCP", 75, 6)))
    visa.write('SYST:COMM:LAN:HNAM "bench7"')
    check("the host name shows", shows(visa, lambda p: text_at(p, "bench7", 100, 56)))
    check("manual DNS off: the octets in pen 9 on pen 16",
          shows(visa, lambda p: pixel(p, OCTET_X[1] - 2, 131) == LIGHT_GREY and text_at(p, "0", OCTET_X[1], 131, GREY)))
    keys(visa, [UP])
    check("Up from the host name: the check box", shows(visa, lambda p: pixel(p, 123, 113) == YELLOW))
    keys(visa, [DONE])
    check("manual DNS on: the octets in pen 1 on pen 8",
          shows(visa, lambda p: pixel(p, OCTET_X[1] - 2, 131) == WHITE and text_at(p, "0", OCTET_X[1], 131)))
    keys(visa, [SOFT[1], SOFT[2]])
    check("back on the DHCP screen, the host name focused", shows(visa, lambda p: focused(p, 98, 56)))
    keys(visa, [UP])
    check("Up from the host name: DNS 3 octet 1", shows(visa, lambda p: focused(p, OCTET_X[0] - 2, 171)))


@CASES.case("the USB screen")
def usb(bench):
    visa = bench.visa()
    serial = ask(visa, "*IDN?").split(",")[2].strip()
    check("the summary", to_summary(visa))
    keys(visa, [SOFT[6], SOFT[3]])
    check("softkeys 6 and 3: the USB screen", shows(visa, lambda p: text_at(p, "USB - Connection", 70, 6)))
    p = screen_pixels(visa)
    rows = ("Serial number", "Product ID", "Vendor ID", "Manufacturer", "Connection speed", "Connection status",
            "Connection activity")
    for i, row in enumerate(rows):
        check(f"row {row!r}", text_at(p, row, 4, 31 + 15 * i))
    for text, y in ((serial, 31), ("0x6b22", 46), ("0x2c7e", 61), ("Not connected", 106)):
        check(f"{text!r}", text_at(p, text, 115, y))
    check("no field lit", YELLOW not in [pixel(p, x, y) for y in range(0, 200) for x in range(0, 236)])
    before = screen_pixels(visa)
    keys(visa, [DOWN, RIGHT, DONE, DIGIT["5"]])
    check("keys change nothing", screen_pixels(visa) == before)
    try:
        import usb.core
        import usbport
    except ImportError:
        print("skip: no pyusb for the USB port")
        return
    usbport.install(bench.fw.state_dir)
    device = usb.core.find(idVendor=0x2c7e)
    check("the USB port attached", device is not None)
    device.set_configuration()
    check("its connection row changes",
          shows(visa, lambda p: text_at(p, "Connected", 115, 106)))


@CASES.case("a menu key leaves the screens")
def leave(bench):
    visa = bench.visa()
    check("the summary", to_summary(visa))
    keys(visa, [CHANNEL])
    check("Channel hides it", shows(visa, lambda p: not anywhere(p, "Remote Interfaces") and
                                    not anywhere(p, "GPIB (IEEE-488)")))
    check("the summary again", to_summary(visa))
    # Meas Setup opens the measurement set-up screen in its place; the
    # System key then gives the measurement windows back.
    keys(visa, [MEAS_SETUP])
    check("Meas Setup hides it", shows(visa, lambda p: not anywhere(p, "Remote Interfaces") and
                                       not anywhere(p, "GPIB (IEEE-488)")))
    keys(visa, [SYSTEM])
    check("then System brings the measurement windows back (channel B's without a sensor)",
          shows(visa, lambda p: not anywhere(p, "Remote Interfaces") and
                FONTS.find(p, "No Sensor ChB", 1, BLACK, (0, 121, 240, 239)) is not None))


MANUAL_LAN = {"ADDR": "10.1.2.3", "SMAS": "255.255.252.0", "DGAT": "10.1.2.1"}


def console_line(bench, pattern):
    """The groups of `pattern`'s last match in the console, or None."""
    matches = list(re.finditer(pattern, bench.fw.text()))
    return matches[-1].groups() if matches else None


# The LAN is set back to DHCP and Auto-IP at its end, for a later start.
@CASES.case("a manual address after a restart: the summary, the queries and the console give it")
def manual_address(bench):
    visa = bench.visa()
    set_up(visa, *[f'SYST:COMM:LAN:{header} "{value}"' for header, value in MANUAL_LAN.items()],
           "SYST:COMM:LAN:DHCP OFF", "SYST:COMM:LAN:AIP OFF", "SYST:COMM:LAN:MANUAL ON")
    bench.stop()
    check("the console's LAN settings after the restart", bench.fw.wait_for_line("Domain Name:", 60),
          bench.fw.text()[-3000:])
    address, mask, gateway = MANUAL_LAN["ADDR"], MANUAL_LAN["SMAS"], MANUAL_LAN["DGAT"]
    started = console_line(bench, r"NetworkStartComplete\(\): \S+ (\S+), mask (\S+) \(([^)]*)\)")
    check(f"the network started on {address}, mask {mask} (Static)", started == (address, mask, "Static"), started)
    for label, value in (("Current IP address:", address), ("Current Subnet:", mask), ("Default Gateway:", gateway)):
        shown = console_line(bench, re.escape(label) + r" *(\S+)\n")
        check(f"the console's {label} {value}", shown == (value,), shown)
    visa = bench.visa()
    for header, value in MANUAL_LAN.items():
        answer = unquoted(ask(visa, f"SYST:COMM:LAN:CURR:{header}?"))
        check(f"SYST:COMM:LAN:CURR:{header}? {value}", answer == value, answer)
    check("the summary", to_summary(visa))
    check(f"its IP address row shows {address}", shows(visa, lambda p: text_at(p, address, 100, 92)))
    keep_screen(visa, "manual_address_summary")
    for command in ("SYST:COMM:LAN:DHCP ON", "SYST:COMM:LAN:AIP ON", "SYST:COMM:LAN:MANUAL OFF"):
        visa.write(command)


# Last: *RST changes what the cases before it find.
@CASES.case("an empty domain name, also after *RST")
def empty_domain(bench):
    visa = bench.visa()
    for form in ("SYST:COMM:LAN:DNAM?", "SYST:COMM:LAN:CURR:DNAM?"):
        check(f"{form} answers it as \"\"", ask(visa, form) == '""', ask(visa, form))
    visa.write("*RST")
    check("*RST leaves SYST:COMM:LAN:DNAM? at \"\"", ask(visa, "SYST:COMM:LAN:DNAM?") == '""',
          ask(visa, "SYST:COMM:LAN:DNAM?"))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"factory.conf": "serial_number = MY12345678\n"},
                                                       heads="A")))
