"""Resource-lock table (inst_rl).

Data files:
  table.tsv  field/value: name, moduleRevision
  locks.tsv  resource, name, sequence: one lock per resource (LOCK_<name>)

inst_rl is a variable holding the address of the table.
"""
import sys

from gentab import QZL_REVISION


def generate(tables, out):
    t = {x.name: x for x in tables}
    header = {r["field"]: r["value"] for r in t["table"].rows}
    name = header["name"]
    locks = sorted(t["locks"].rows, key=lambda r: int(r["resource"]))
    for i, r in enumerate(locks):
        if int(r["resource"]) != i:
            sys.exit(f"rlock: line {r['_line']}: resources must run 0, 1, 2 ...")

    h = ['#pragma once\n\n#include "qzl/core/rlock.h"\n\n']
    h.append(f"extern const Rlock_InfoData* const {name};\n")
    h.append("Qzl_Int32 _gEtReV_(const Rlock_InfoData* table);\n")
    h.append("Qzl_Happening _cOnTrOlDs_(const Rlock_InfoData* table, Qzl_Int32 op, void* in, void* out);\n\n")
    for r in locks:
        h.append(f"extern const Rlock_LockData* const LOCK_{r['name']};\n")
    out.write("rlock_table.h", "".join(h))

    c = ['#include "src/vrex_tabs/rlock_table.h"\n\n']
    c.append('// Table records name only the fields they fill; the rest stay null.\n'
             '#pragma GCC diagnostic ignored "-Wmissing-field-initializers"\n\n')
    c.append("Qzl_Int32 _gEtReV_(const Rlock_InfoData* table) { return table->_moduleRevNumber_; }\n")
    c.append("Qzl_Happening _cOnTrOlDs_(const Rlock_InfoData*, Qzl_Int32, void*, void*) { return hap_fail; }\n\n")
    for r in locks:
        c.append(f"static const Rlock_LockData lock_{r['name']} = {{{int(r['sequence'])}, {int(r['resource'])}}};\n")
        c.append(f"const Rlock_LockData* const LOCK_{r['name']} = &lock_{r['name']};\n")
    c.append("\nstatic const Rlock_LockData* const rlLocks[] = {"
             + "".join(f"&lock_{r['name']}, " for r in locks) + "};\n\n")
    c.append("static const Rlock_InfoData rlTable = {\n")
    c.append("    .getRev = _gEtReV_,\n    .control = _cOnTrOlDs_,\n")
    c.append(f"    .maxResources = {len(locks)},\n    .locks = rlLocks,\n")
    c.append(f"    ._moduleRevNumber_ = {int(header['moduleRevision'])},\n")
    c.append(f"    ._qzlRevNumber_ = {QZL_REVISION},\n}};\n")
    c.append(f"const Rlock_InfoData* const {name} = &rlTable;\n")
    out.write("rlock_table.cpp", "".join(c))
