/*
 * Parses one fuzz input per call with a newly opened parser, on top of a memory manager, status
 * reporter and language that are made at first use and shared by all calls. As the reporter
 * outlives the call, its error queue has to be empty on return, or one input's errors would turn
 * up in the next. With a record, a traffic filter takes the place of the caller's stream before
 * the parser is given its streams.
 */
#include "tests/qzl/scpi/fuzz/fuzz_parser.h"

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/qzl/scpi/fuzz/scpitree_table.h"

namespace {

struct World {
    MemoryHandle mem;
    HrScpiHandle* shr;
    Scpi_LanguageHandle* lang;
    // The kernel is started first, and the reporter and language are opened from the memory
    // manager made before them.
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

namespace {

void showLines(const char* const* lines, Qzl_Int32 count, void* record) {
    auto* r = static_cast<std::vector<std::string>*>(record);
    for (Qzl_Int32 i = 0; i < count; ++i) r->emplace_back(lines[i]);
}

}  // namespace

void fuzzParse(STREAM* in, STREAM* out, Se_Handle evaluator, std::vector<std::string>* record) {
    World& w = world();
    Scpi_Handle* p = scpi_open(w.mem, SCPI_WORK_AREA_SIZE);
    p->registerHandle(p, "languageHandle", w.lang);
    p->registerHandle(p, "semeval", evaluator);
    p->registerHandle(p, "hapreporter", static_cast<HrHandle*>(w.shr));
    p->registerHandle(p, "scpiHapreporter", w.shr);
    Sdbg_StreamHandle* filter = nullptr;
    if (record != nullptr) {
        // One filter on both directions, as a connection has.
        filter = sdbg_open(w.mem, in, SDBG_CREATE_NEW_HANDLE, 80, 10);
        // The single filter wraps only `in`, so a caller with a record must pass the same stream
        // twice.
        if (filter == nullptr || in != out) __builtin_trap();
        Sdbg_Handle* dbg = sdbg_debugger(filter);
        sdbg_info(dbg)->registerHandle(dbg, "hapreporter", w.shr);
        sdbg_info(dbg)->registerFunction(dbg, "FormattedSCPIData", showLines, record);
        sdbg_info(dbg)->switchOnOff(dbg, SDBG_STATE_ON);
        p->registerHandle(p, "scpiDebug", dbg);
        in = out = &filter->stream;
    }
    p->registerHandle(p, "inStream", in);
    p->registerHandle(p, "outStream", out);
    void* result = nullptr;
    p->parse(p, &result);
    // The parser holds pointers to the filter's stream and debugger, so it is closed before the
    // filter.
    p->close(p);
    if (record != nullptr) {
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256];
            w.shr->readQueue(w.shr, sizeof text, &number, text, nullptr);
            if (number == 0) break;
            record->emplace_back(text);
        }
        filter->stream.vectors->close(&filter->stream);
    }
    w.shr->cls(w.shr);
}
