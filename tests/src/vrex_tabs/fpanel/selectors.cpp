// The generated functions the active functions name, as the menu actions will
// define them: each selector answers the value the test gave it, and each
// top or not-top body counts its runs.
#include "selectors.h"

namespace afcheck {

std::map<std::string, std::ptrdiff_t> selectorAnswers;
std::map<std::string, int> bodyRuns;

namespace {
void answer(const char* name, std::ptrdiff_t* result) {
    auto it = selectorAnswers.find(name);
    *result = it == selectorAnswers.end() ? 1 : it->second;
}
}  // namespace

#define SELECTOR(x)                                                                                    \
    void W_##x##_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, \
                              void*) {                                                                 \
        answer("W_" #x "_fp_execRet_0", r);                                                            \
    }
SELECTOR(a) SELECTOR(b) SELECTOR(c) SELECTOR(d) SELECTOR(e) SELECTOR(f) SELECTOR(g) SELECTOR(h) SELECTOR(i)
SELECTOR(j) SELECTOR(k) SELECTOR(l) SELECTOR(m) SELECTOR(n) SELECTOR(o) SELECTOR(p) SELECTOR(q) SELECTOR(r)
#undef SELECTOR

#define BODY(x) \
    void W_##x##_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { ++bodyRuns["W_" #x "_fp_execute_0"]; }
BODY(a) BODY(b) BODY(c) BODY(d) BODY(e) BODY(f) BODY(g)
#undef BODY

}  // namespace afcheck
