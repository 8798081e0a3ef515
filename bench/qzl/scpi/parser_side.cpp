// The parser benchmark's side of whichever parser it is compiled with.
#include "bench/qzl/scpi/parser_side.h"

#include "bench/qzl/scpi/scpitree_table.h"
#include "qzl/core/scpi_status.h"
#include "qzl/scpi/scpi.h"

namespace {

struct Opened {
    Scpi_LanguageHandle* language;
    Scpi_Handle* parser;
};

// Also cleans up after a half-failed openSide, so either handle may be null. The parser goes first
// because the language handle is registered with it.
void closeSide(void* side) {
    auto* o = static_cast<Opened*>(side);
    if (o->parser) o->parser->close(o->parser);
    if (o->language) o->language->close(o->language);
    delete o;
}

void* openSide(const ParserSideHandles& h) {
    // Both opens run before either result is checked; closeSide then releases whichever succeeded.
    auto* o = new Opened{scpi_languageOpen(h.mem, bench_scpi, bench_ieee_common, 0),
                         scpi_open(h.mem, SCPI_WORK_AREA_SIZE)};
    if (o->language == nullptr || o->parser == nullptr) {
        closeSide(o);
        return nullptr;
    }
    Scpi_Handle* p = o->parser;
    p->registerHandle(p, "languageHandle", o->language);
    p->registerHandle(p, "semeval", h.semeval);
    // One reporter is registered under two names, here through its HrHandle type.
    p->registerHandle(p, "hapreporter", static_cast<HrHandle*>(h.shr));
    p->registerHandle(p, "scpiHapreporter", h.shr);
    p->registerHandle(p, "inStream", h.stream);
    p->registerHandle(p, "outStream", h.stream);
    return o;
}

// Needs a side from a successful openSide, as parser is not checked for null. The result pointer
// is dropped; only the status reaches the caller.
Qzl_Happening parseSide(void* side) {
    Scpi_Handle* p = static_cast<Opened*>(side)->parser;
    void* result;
    return p->parse(p, &result);
}

}  // namespace

extern "C" const ParserSide benchParserSide = {openSide, parseSide, closeSide};
