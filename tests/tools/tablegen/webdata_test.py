#!/usr/bin/python3
"""The webdata kind of the table generator: the file set taken byte for
byte under its folder paths, the panel's keys put into main.html, and the
refusal of a key that is no hard key or a main.html without its mark.

    webdata_test.py GENTAB DATA_FOLDER HARDKEYS
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

GENTAB, DATA, HARDKEYS = sys.argv[1], sys.argv[2], sys.argv[3]
MAIN = b"<script>var panelKeys = /*@PANEL_KEYS@*/;</script>\n"
PICTURE = bytes(range(256)) + b"\x00\xff"


def generate(files, panel_keys=None):
    """Runs the kind on table.tsv, panel_keys.tsv, the hard-key table and
    `files` ({path below files/: bytes}): exit code, error text, header, code."""
    with tempfile.TemporaryDirectory() as d:
        paths = [HARDKEYS]
        for name in ("table.tsv", "panel_keys.tsv"):
            paths.append(os.path.join(d, name))
            with open(os.path.join(DATA, name)) as f:
                text = f.read()
            if name == "panel_keys.tsv" and panel_keys is not None:
                text = panel_keys
            with open(paths[-1], "w") as f:
                f.write(text)
        for name, data in files.items():
            paths.append(os.path.join(d, "files", name))
            os.makedirs(os.path.dirname(paths[-1]), exist_ok=True)
            with open(paths[-1], "wb") as f:
                f.write(data)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GENTAB, "--kind", "webdata", "--out", out] + paths,
                           capture_output=True, text=True)
        if p.returncode != 0:
            return p.returncode, p.stderr, "", ""
        with open(os.path.join(out, "webdata_table.h")) as h, open(os.path.join(out, "webdata_table.cpp")) as c:
            return 0, p.stderr, h.read(), c.read()


def array_bytes(code, url):
    """The bytes of the file set's entry for `url`, read back from the code."""
    index = re.search(r'\{"%s", served(\d+), &servedLength\1, 0\}' % re.escape(url), code).group(1)
    body = re.search(r"const unsigned char served%s\[\d+\] = \{(.*?)\};" % index, code, re.S).group(1)
    length = int(re.search(r"const unsigned servedLength%s = (\d+)u;" % index, code).group(1))
    return bytes(int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})", body))[:length]


class WebData(unittest.TestCase):
    def test_files_are_served_byte_for_byte_under_their_paths(self):
        code, err, header, source = generate({"main.html": MAIN, "image/x.gif": PICTURE, "empty.mkelem": b""})
        self.assertEqual(code, 0, err)
        self.assertIn("inline constexpr int WEB_FILE_SET_COUNT = 3;", header)
        self.assertEqual(array_bytes(source, "/image/x.gif"), PICTURE)
        self.assertEqual(array_bytes(source, "/empty.mkelem"), b"")
        self.assertIn("{nullptr, nullptr, nullptr, 0},", source, "the set ends with an entry with no name")
        self.assertIn("68, ", header.split("WEB_HARD_KEY_CODES[] = {")[1], "the System key is a hard key")

    def test_main_html_gets_the_panel_keys(self):
        code, err, _, source = generate({"main.html": MAIN})
        self.assertEqual(code, 0, err)
        text = array_bytes(source, "/main.html").decode()
        self.assertIn('[68, "System", 1, 1]', text)
        self.assertNotIn("@PANEL_KEYS@", text)

    def test_faults_are_refused(self):
        with open(os.path.join(DATA, "panel_keys.tsv")) as f:
            keys = f.read()
        code, err, _, _ = generate({"main.html": MAIN}, keys.replace("'D'\tSystem", "300\tSystem", 1))
        self.assertNotEqual(code, 0)
        self.assertRegex(err, r"panel_keys\.tsv:\d+: key code 300 is no hard key")
        code, err, _, _ = generate({"main.html": b"<p>no mark</p>"})
        self.assertNotEqual(code, 0)
        self.assertIn("the mark /*@PANEL_KEYS@*/ is missing", err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
