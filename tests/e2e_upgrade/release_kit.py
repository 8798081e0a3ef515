"""Releases for pmupgrade's tests, made with the image writers of tools/, and
pmupgrade run on them.

    folder = write_release(tmp, {"QVAP": image, ...}, mb_version="0106")
    run = Pmupgrade(program, home).run(["--release", folder, ...])

A release folder holds Firmware_Upgrade.txt (one line per image, with the
file's sha256 unless `digests` is false) and the image files under the
names the meter's identity asks for (host/K2204duofw.bin, ...).
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import hostimage  # noqa: E402
import panelimage  # noqa: E402

FILES = {
    "QVAP": "host/K2204duofw.bin",
    "HREC": "host/K2204RecoveryApp.bin",
    "HBRM": "host/vxWorksBootROM.bin",
    "FPAP": "fpanel/FPanel.hex",
    "MBAP": "mb/MB.img",
}
BOOT_IMAGE_SIZE = 256 * 1024
SECTOR = 65536


def main_image(version="A2.01.09", seed=1):
    return hostimage.make_image(version, 3 * SECTOR, seed=seed)


def recovery_image(seed=2):
    return hostimage.make_image("R2.01.09", 2 * SECTOR, seed=seed)


def boot_image(size=BOOT_IMAGE_SIZE, seed=4):
    """The boot code's image: the boot area's size (the meter checks no
    more of it), written by hostimage.py."""
    return hostimage.make_image("B1.0.4", size, seed=seed)


def panel_image(seed=3):
    return panelimage.make_image(1000, seed=seed)


def motherboard_image(size=3000):
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(size))


def full_images():
    return {"QVAP": main_image(), "HREC": recovery_image(), "HBRM": boot_image(),
            "FPAP": panel_image(), "MBAP": motherboard_image()}


def release_text(images, mb_version, digests=True, digest_of=None):
    lines = ["# release made by the tests", "; images and their digests"]
    for code, data in images.items():
        line = code + (" V" + mb_version if code == "MBAP" else "")
        if digests:
            line += " sha256=" + hashlib.sha256(digest_of.get(code, data) if digest_of else data).hexdigest()
        lines.append(line)
    return "\n".join(lines) + "\n"


def write_release(folder, images, mb_version="0106", digests=True, digest_of=None, text=None):
    """Writes the images and the release file; the folder.  `digest_of`:
    the bytes each code's digest is taken of where that differs from the
    file (a file damaged after its release); `text`: the release file as
    given."""
    os.makedirs(folder, exist_ok=True)
    for code, data in images.items():
        path = os.path.join(folder, FILES[code])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "Firmware_Upgrade.txt"), "w") as f:
        f.write(text if text is not None else release_text(images, mb_version, digests, digest_of))
    return folder


class Pmupgrade:
    """pmupgrade with a home of its own: its settings file and lock folder
    below `home`."""

    def __init__(self, program, home):
        self.program, self.home = program, home
        os.makedirs(os.path.join(home, "run"), exist_ok=True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"))

    def run(self, args, seconds=900, stdin=subprocess.DEVNULL):
        return subprocess.run([self.program] + args, env=self.env, stdin=stdin, capture_output=True,
                              timeout=seconds, text=True, errors="replace")


def log_lines(stdout):
    """The run's log lines, in order."""
    return [line for line in stdout.splitlines() if line.strip()]
