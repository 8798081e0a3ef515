// The driver's hooks until start-up hands down the command-language
// switching's own: SCPI alone, no old-model bus layer.
#include "qzl/qvib/qvib_language.h"

namespace {
std::int32_t zero() { return 0; }
bool no() { return false; }
void nothing() {}
void nothingFor(Qvib_Handle*) {}
void nothingWith(int) {}
void byteTo(Qvib_Handle*, std::uint8_t) {}
std::uint8_t noByte() { return 0; }
}  // namespace

const Qvib_LanguageHooks qvib_scpiOnlyHooks = {
    zero,    no,      no,      no,      no,      no,      no,      no,      no,     nothing, no,
    no,      zero,    nothing, no,      no,      no,      nothingWith, nothingFor, nothing, nothing,
    nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, byteTo, noByte,  no,
    byteTo,  byteTo,  nothing, zero,    noByte,  no,      nothing, nothing, no,     no,      nullptr,
};

const Qvib_LanguageHooks* qvib_languageHooks = &qvib_scpiOnlyHooks;
