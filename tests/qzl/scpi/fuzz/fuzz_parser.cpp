#include "tests/qzl/scpi/fuzz/fuzz_parser.h"

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/qzl/scpi/fuzz/scpitree_table.h"

namespace {

struct World {
    MemoryHandle mem;
    HrScpiHandle* shr;
    Scpi_LanguageHandle* lang;
    World() {
        kernelInit(KernelClock::Virtual);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        shr = shr_open(mem, inst_shr);
        lang = scpi_languageOpen(mem, test_scpi, test_ieee_common, 0);
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

void fuzzParserStart() { world(); }

void fuzzParse(STREAM* in, STREAM* out, Se_Handle evaluator) {
    World& w = world();
    Scpi_Handle* p = scpi_open(w.mem, SCPI_WORK_AREA_SIZE);
    p->registerHandle(p, "languageHandle", w.lang);
    p->registerHandle(p, "semeval", evaluator);
    p->registerHandle(p, "hapreporter", static_cast<HrHandle*>(w.shr));
    p->registerHandle(p, "scpiHapreporter", w.shr);
    p->registerHandle(p, "inStream", in);
    p->registerHandle(p, "outStream", out);
    void* result = nullptr;
    p->parse(p, &result);
    p->close(p);
    w.shr->cls(w.shr);
}
