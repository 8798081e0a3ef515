#!/usr/bin/python3
"""The fpanel kind of the table generator on the engine tests' table, and
that table with one fault each: every fault stops the generator with the
file and line.

    fpanel_test.py GENTAB DATA_FOLDER
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import tablegen_run

FILES = ("table.tsv", "hardkeys.tsv", "chains.tsv", "menus.tsv", "softkeys.tsv", "afs.tsv", "sfuns.tsv",
         "units.tsv", "suffixes.tsv", "formats.tsv", "enums.tsv", "stores.tsv", "disciplines.tsv")


class Fpanel(tablegen_run.KindTest):
    KIND = "fpanel"
    FILES = FILES

    def test_the_engine_tests_table(self):
        code, err, header = self.generated()
        self.assertEqual(code, 0, err)
        self.assertIn("extern const Fp2_MenuData* const MENU_test_a;", header)
        self.assertIn("KEY_EXEC = 'B',", header)
        # The engine's own descriptors are referenced, never declared again.
        self.assertIn("extern const Fp2_DisciplineData* const DISC_hex;", header)
        self.assertNotIn("DISC_std_float64", header)
        # The functions the actions call are declared with the actions, not with the records.
        self.assertNotIn("void condition(", header)
        code, err, actions = generate_source(self.files, "fpanel_actions.h")
        self.assertEqual(code, 0, err)
        self.assertIn("void condition(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t*", actions)
        self.assertIn("extern const Fp2_Actions testTable_actions;", actions)

    def test_the_records_name_their_actions_by_id(self):
        """Each id of the records is the place of what it names in the
        actions' list of its kind, and the table counts the lists' lengths."""
        code, err, records = generate_source(self.files, "fpanel_table.cpp")
        self.assertEqual(code, 0, err)
        code, err, actions = generate_source(self.files, "fpanel_actions.cpp")
        self.assertEqual(code, 0, err)
        lists = {}
        for kind, name, body in re.findall(r"^const (Fp2_\w+) (\w+)\[\] = \{nullptr,([^}]*)\};$", actions, re.M):
            lists[name] = [e.strip().lstrip("&") for e in body.split(",") if e.strip()]
        by_kind = {"Fp2_ExecId": "exec", "Fp2_RetValId": "retVal", "Fp2_FcodId": "fcodes", "Fp2_UnitsId": "units"}
        ids = re.findall(r"^constexpr (Fp2_\w+Id) id_(\w+)\{(\d+)\};$", records, re.M)
        self.assertEqual({k for k, _, _ in ids}, set(by_kind))
        for kind, name, number in ids:
            self.assertEqual(lists[by_kind[kind]][int(number) - 1], name)
        counts = ", ".join(str(len(lists[n]) + 1) for n in by_kind.values())
        self.assertIn(f"i.actionCounts = {{{counts}}};", records)
        self.assertIn(f"testTable_actions{{exec, retVal, fcodes, units, {{{counts}}}}};", actions)
        # The records name nothing of what lives above them but by id.
        for _, name, _ in ids:
            self.assertNotRegex(records, rf"[^_]\b{name}\b")

    def test_faults_are_refused(self):
        self.assert_refused([
            ("a menu nowhere", "hardkeys", "MENU MENU_test_a 0", "MENU MENU_nowhere 0", "menu MENU_nowhere is defined nowhere"),
            ("an AF nowhere", "hardkeys", "AF AFUN_power;", "AF AFUN_nowhere;", "active function AFUN_nowhere is defined nowhere"),
            ("a suffix nowhere", "hardkeys", "TERMINATE 3 SUFF_watt", "TERMINATE 3 SUFF_nowhere", "suffix SUFF_nowhere is defined nowhere"),
            ("an item nowhere", "softkeys", "AFUN_mode ITEM_mode_a\tAF_", "AFUN_mode ITEM_nowhere\tAF_", "enumeration item ITEM_nowhere is defined nowhere"),
            ("a softkey nowhere", "menus", "SKEY_kPercent SKEY_kUnlabelled", "SKEY_kPercent SKEY_nowhere", "softkey SKEY_nowhere is defined nowhere"),
            ("a chain nowhere", "hardkeys", "@false", "@nowhere", "chain @nowhere is defined nowhere"),
            ("a special function nowhere", "hardkeys", "SFUN SFUN_zero", "SFUN SFUN_nowhere", "special function SFUN_nowhere is defined nowhere"),
            ("a discipline nowhere", "afs", "GENERIC\t\tDISC_test", "GENERIC\t\tDISC_nowhere", "discipline DISC_nowhere is defined nowhere"),
            ("units nowhere", "afs", "UNIT_power\tCURSOR", "UNIT_nowhere\tCURSOR", "units UNIT_nowhere is defined nowhere"),
            ("a store nowhere", "afs", "CURSOR_power CURSOR_power", "CURSOR_power CURSOR_nowhere", "cursor store CURSOR_nowhere is defined nowhere"),
            ("a format nowhere", "suffixes", "FORMAT_watt\tFORMAT_watt", "FORMAT_watt\tFORMAT_nowhere", "format FORMAT_nowhere is defined nowhere"),
            ("an enumeration nowhere", "afs", "\tmode", "\tnowhere", "enumeration nowhere is defined nowhere"),
            ("an unknown kind", "hardkeys", "HELP_SINGLE", "HELP_TWICE x", "unknown key-action kind 'HELP_TWICE'"),
            ("operands missing", "hardkeys", "DISC_STEP -1", "DISC_STEP", "DISC_STEP takes 1 operands, not 0"),
            ("a branch not last", "hardkeys", "BRANCH condition - @false", "BRANCH condition - @false; execB", "a BRANCH ends its chain"),
            ("keys out of order", "hardkeys", "'C'\tKEY_HELPED", "'A'\tKEY_HELPED", "the hard keys ascend"),
            ("a chain a style lacks", "softkeys", "LAB_PRES\tLABEL_SIMPLE MESS_two 3 7 colour\tsoftPressed\t", "LAB_PRES\tLABEL_SIMPLE MESS_two 3 7 colour\tsoftPressed\tsoftHelp", "a LAB_PRES softkey has no help chain"),
            ("an enumeration without units", "afs", "ENUM\t\tDISC_test\tMESS_one\t\t\t0\t\t\t\t\t", "ENUM\t\tDISC_test\tMESS_one\t\t\t0\t\t\t\t\tUNIT_power", "a ENUM active function has no units"),
            ("cursor stores not one a suffix", "afs", "CURSOR_power CURSOR_power - -", "CURSOR_power -", "2 cursor stores for the 4 suffixes"),
            ("a user handle outside the table", "hardkeys", "MENU MENU_test_a 0", "MENU MENU_test_a 3", "user handle 3"),
            ("a chain leading back", "chains", "execFalse", "execFalse; @false", "leads back to itself"),
            ("a softkey nothing reaches", "menus", "SKEY_kPercent SKEY_kUnlabelled", "SKEY_kUnlabelled", "softkey SKEY_kPercent is reached from nothing"),
            ("an engine descriptor with an operation", "disciplines", "DISC_test\ttestOpen", "DISC_test\tengine", "the engine's descriptor DISC_test takes no externalFormat"),
            ("a menu twice", "menus", "MENU_test_b\t", "MENU_test_a\t", "menu MENU_test_a twice"),
        ])


def generate_source(files, written="fpanel_table.cpp"):
    """Runs the kind over files: exit code, error output and the file written."""
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in files.items():
            paths.append(os.path.join(d, name))
            with open(paths[-1], "w") as f:
                f.write(text)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, tablegen_run.GENTAB, "--kind", "fpanel", "--out", out] + paths,
                           capture_output=True, text=True)
        return p.returncode, p.stderr, tablegen_run.read(out, written) if p.returncode == 0 else ""


class Bodies(tablegen_run.KindTest):
    """The table with its list of menu-action bodies (bodies.tsv): every
    function it names is listed there and declared, a body no chain names
    yet too, and none is defined by the table (their area files do)."""
    KIND = "fpanel"
    FILES = FILES

    def setUp(self):
        super().setUp()
        code, err, header = generate_source(self.files, "fpanel_actions.h")
        self.assertEqual(code, 0, err)
        rows = []
        for name, args in re.findall(r"^void (\w+)\((Fp2_Handle, [^;]*)\);$", header, re.M):
            kind = "EXEC_RET" if "std::ptrdiff_t*" in args else "EXEC"
            rows.append(f"{name}\t{kind}\ttests\n")
        self.assertGreater(len(rows), 10)
        self.files["bodies.tsv"] = "name\tkind\tarea\n" + "".join(rows) + "W_spare\tEXEC\ttests\n"

    def test_bodies_are_declared_and_left_to_their_files(self):
        code, err, source = generate_source(self.files)
        self.assertEqual(code, 0, err)
        for body in ("execAfter", "condition", "channelOf", "execB", "W_spare"):
            self.assertNotRegex(source, rf"void {body}\(")
        code, err, header = generate_source(self.files, "fpanel_actions.h")
        self.assertEqual(code, 0, err)
        self.assertRegex(header, r"void W_spare\(Fp2_Handle, .*\);")

    def test_faults_are_refused(self):
        self.assert_refused([
            ("a body nowhere", "bodies", "execAfter\tEXEC\t", "execLater\tEXEC\t", "body execAfter is defined nowhere"),
            ("a body of the other kind", "bodies", "condition\tEXEC_RET", "condition\tEXEC", "condition is an EXEC body, named here as EXEC_RET"),
            ("a kind unknown", "bodies", "execB\tEXEC", "execB\tCALL", "body kind 'CALL'"),
            ("an area no name", "bodies", "execB\tEXEC\ttests", "execB\tEXEC\t15.150", "area '15.150'"),
            ("a body twice", "bodies", "W_spare\t", "execB\t", "body execB twice"),
        ])


if __name__ == "__main__":
    tablegen_run.main()
