"""Human-interface reporter table (inst_hihr): message queues and what each
happening does to them.

Data files (by name):
  table.tsv       field, value: moduleRevision, timeStampSize
  queues.tsv      name, index, history, size, maxStrLen, style, order, discard,
                  dread, pack, separator      (index -1: the history queue)
  happenings.tsv  code, name, action, queue, message, pack, custom, dread,
                  priority, style             (one row an action; rows of one
                                               code form its chain, in order)

A report is one (queue, message) pair: an add row defines it, a delete row
refers to it.  Writes hihr_table.h (the QUE_ queues, inst_hihr) and
hihr_table.cpp.
"""
import sys

from gentab import QZL_REVISION, table_header

ORDER = {"chronological": "HIHR_CHRONOLOGICAL", "priority": "HIHR_PRIORITY"}
DISCARD = {"tail": "HIHR_TAIL", "head": "HIHR_HEAD", "new": "HIHR_NEW"}
DREAD = {"false": "HIHR_DREAD_FALSE", "true": "HIHR_DREAD_TRUE", "queue": "HIHR_DREAD_QUEUE"}
PACK = {"off": "HIHR_PACK_OFF", "adjacent": "HIHR_PACK_ADJACENT", "all": "HIHR_PACK_ALL", "queue": "HIHR_PACK_QUEUE"}
ACTIONS = ("add", "delete", "clear", "clear_history")
BOOL = {"true": 1, "false": 0}


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def pick(table, row, column, choices):
    v = row[column]
    if v not in choices:
        fail(table, row, f"{column} must be one of {', '.join(choices)}")
    return choices[v]


def c_text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate(tables, out):
    found = {t.name: t for t in tables}
    for need in ("queues", "happenings"):
        if need not in found:
            sys.exit(f"hihr: data file {need}.tsv missing")
    qt, ht = found["queues"], found["happenings"]
    header = table_header(tables, "hihr", ("moduleRevision", "timeStampSize"))

    queues, qnames, history = [], {}, None
    for r in qt.rows:
        q = dict(r)
        q["history"] = pick(qt, r, "history", BOOL)
        q["order"] = pick(qt, r, "order", ORDER)
        q["discard"] = pick(qt, r, "discard", DISCARD)
        q["dread"] = pick(qt, r, "dread", DREAD)
        q["pack"] = pick(qt, r, "pack", PACK)
        if q["pack"] == "HIHR_PACK_QUEUE":
            fail(qt, r, "a queue packs off, adjacent or all")
        q["pos"] = len(queues)
        if int(r["index"]) == -1:
            if history is not None:
                fail(qt, r, "a second history queue")
            history = q
        qnames[r["name"]] = q
        queues.append(q)
    listed = sorted((q for q in queues if int(q["index"]) >= 0), key=lambda q: int(q["index"]))
    for i, q in enumerate(listed):
        if int(q["index"]) != i:
            sys.exit(f"hihr: queue indices must run 0..n-1 ({q['name']} has {q['index']})")

    reports, rkeys, actions, chains = [], {}, [], {}
    for r in ht.rows:
        kind = r["action"]
        if kind not in ACTIONS:
            fail(ht, r, f"action must be one of {', '.join(ACTIONS)}")
        code = int(r["code"])
        a = {"kind": kind, "code": code, "name": r["name"]}
        if kind in ("add", "delete", "clear") and r["queue"] not in qnames:
            fail(ht, r, f"unknown queue {r['queue']}")
        if kind == "clear":
            a["queue"] = qnames[r["queue"]]["pos"]
        if kind in ("add", "delete"):
            key = (r["queue"], r["message"])
            if kind == "add" and key not in rkeys:
                rkeys[key] = len(reports)
                reports.append({"queue": qnames[r["queue"]]["pos"], "message": r["message"],
                                "pack": pick(ht, r, "pack", PACK), "custom": pick(ht, r, "custom", BOOL),
                                "dread": pick(ht, r, "dread", DREAD), "priority": int(r["priority"] or 0),
                                "style": int(r["style"] or 0)})
            if key not in rkeys:
                fail(ht, r, "delete of a report that no add row defines")
            a["report"] = rkeys[key]
        a["index"] = len(actions)
        actions.append(a)
        chains.setdefault(code, []).append(a)
    codes = sorted(chains)

    # ---- header
    hh = ["#pragma once\n",
          '#include "qzl/core/hihr.h"\n',
          "// The table every human-interface reporter is opened on.",
          "extern const Hihr_Info* const inst_hihr;\n",
          "// Its queues."]
    hh += [f"extern const Hihr_QueueSemantics* const {q['name']};" for q in queues]
    hh.append("")
    out.write("hihr_table.h", "\n".join(hh))

    # ---- source
    cc = ['#include "src/vrex_tabs/hihr_table.h"\n',
          '#include "src/vrex_tabs/mcat_table.h"\n',
          "static Qzl_Int32 _gEtReV_(const Hihr_Info* table) { return table->_moduleRevNumber_; }",
          "static Qzl_Happening _cOnTrOlDs_(const Hihr_Info*, Qzl_Int32, void*, void*) { return hap_fail; }\n",
          f"static const Hihr_QueueSemantics queues[{len(queues)}] = {{"]
    for q in queues:
        sep = q["separator"]
        cc.append(f"    {{{q['history']}, {q['size']}, {q['maxStrLen']}, {int(q['style'] or 0)}, {q['order']}, "
                  f"{q['discard']}, {q['dread']}, {q['pack']}, {q['index']}, {len(sep)}, {c_text(sep)}}},  // {q['name']}")
    cc.append("};")
    cc += [f"const Hihr_QueueSemantics* const {q['name']} = &queues[{q['pos']}];" for q in queues]
    cc.append(f"static const Hihr_QueueSemantics* const queueList[{max(len(listed), 1)}] = {{")
    cc += [f"    &queues[{q['pos']}]," for q in listed] or ["    nullptr,"]
    cc.append("};\n")

    if reports:
        cc.append(f"static const Hihr_ReportData reports[{len(reports)}] = {{")
        for r in reports:
            cc.append(f"    {{{r['message']}, &queues[{r['queue']}], {r['pack']}, {0 if r['custom'] else 1}, "
                      f"{{0, 0, 0, {r['dread']}}}, {{{r['style']}, 0, 0, {r['priority']}}}}},")
        cc.append("};")

    # Action records, each chain linked back to front.
    def next_of(a):
        chain = chains[a["code"]]
        i = chain.index(a)
        if i + 1 == len(chain):
            return "nullptr"
        n = chain[i + 1]
        return f"&act{n['index']}"

    for a in reversed(actions):
        nx = next_of(a)
        if a["kind"] == "add":
            cc.append(f"static const Hihr_HapActionAdd act{a['index']} = {{{{{nx}, HIHR_ADD}}, &reports[{a['report']}]}};")
        elif a["kind"] == "delete":
            cc.append(f"static const Hihr_HapActionDelete act{a['index']} = {{{{{nx}, HIHR_DELETE}}, &reports[{a['report']}]}};")
        elif a["kind"] == "clear":
            cc.append(f"static const Hihr_HapActionClear act{a['index']} = {{{{{nx}, HIHR_CLEAR}}, &queues[{a['queue']}]}};")
        else:
            cc.append(f"static const Hihr_HapActionClearHistory act{a['index']} = {{{{{nx}, HIHR_CLEAR_HISTORY}}}};")
    cc.append("")
    cc.append(f"static const Hihr_HapSemantics rows[{max(len(codes), 1)}] = {{")
    cc += [f"    {{{c}, &act{chains[c][0]['index']}}},  // {chains[c][0]['name']}" for c in codes] or ["    {0, nullptr},"]
    cc.append("};")
    cc.append(f"static const Hihr_HapSemantics* const hapList[{max(len(codes), 1)}] = {{")
    cc += [f"    &rows[{i}]," for i in range(len(codes))] or ["    nullptr,"]
    cc.append("};\n")

    cc += ["static const Hihr_Info table = {",
           "    .getRev = _gEtReV_,",
           "    .control = _cOnTrOlDs_,",
           "    .close = nullptr, .registerFunction = nullptr, .getFunction = nullptr, .knit = nullptr,",
           "    ._pOlYsPaRe1_ = nullptr, ._pOlYsPaRe2_ = nullptr, ._pOlYsPaRe3_ = nullptr, ._pOlYsPaRe4_ = nullptr,",
           "    ._mOdUlEsPaRe1_ = nullptr, ._mOdUlEsPaRe2_ = nullptr, ._mOdUlEsPaRe3_ = nullptr,",
           "    ._mOdUlEsPaRe4_ = nullptr, ._mOdUlEsPaRe5_ = nullptr, ._mOdUlEsPaRe6_ = nullptr,",
           "    ._mOdUlEsPaRe7_ = nullptr, ._mOdUlEsPaRe8_ = nullptr,",
           "    .verbose = nullptr, .verbosePar = nullptr, .error = nullptr, .errorPar = nullptr, .memMgr = nullptr,",
           f"    .timeStampSize = {int(header['timeStampSize'])},",
           f"    .numberOfQueues = {len(listed)},",
           f"    .historyQSem = {'&queues[%d]' % history['pos'] if history else 'nullptr'},",
           "    .queueSemArray = queueList,",
           f"    .numberOfHaps = {len(codes)},",
           "    .hapSemArray = hapList,",
           f"    ._moduleRevNumber_ = {int(header['moduleRevision'])},",
           f"    ._qzlRevNumber_ = {QZL_REVISION},",
           "    .knitRevFun = nullptr, .knitRevPar = nullptr, ._sPaReDaTa = {},",
           "};",
           "const Hihr_Info* const inst_hihr = &table;", ""]
    out.write("hihr_table.cpp", "\n".join(cc))
