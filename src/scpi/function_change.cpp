// The window expression a two-channel source list asks for: a difference or
// ratio of the two channels, written when the window does not already have it.
#include <cstdio>

#include "src/scpi/measure_sequence.h"

namespace {

// function_t of first minus/over second (channels 0..3); the same-channel
// functions sit apart from the two-channel ones.
function_t pairFunction(int first, int second, bool ratio) {
    if (first == second) return function_t((ratio ? FUNCTION_A_OVER_A : FUNCTION_A_MINUS_A) + first);
    static const function_t over[4][4] = {
        {FUNCTION_A_OVER_A, FUNCTION_A_OVER_B, FUNCTION_A_OVER_C, FUNCTION_A_OVER_D},
        {FUNCTION_B_OVER_A, FUNCTION_B_OVER_B, FUNCTION_B_OVER_C, FUNCTION_B_OVER_D},
        {FUNCTION_C_OVER_A, FUNCTION_C_OVER_B, FUNCTION_C_OVER_C, FUNCTION_C_OVER_D},
        {FUNCTION_D_OVER_A, FUNCTION_D_OVER_B, FUNCTION_D_OVER_C, FUNCTION_D_OVER_D}};
    static const function_t minus[4][4] = {
        {FUNCTION_A_MINUS_A, FUNCTION_A_MINUS_B, FUNCTION_A_MINUS_C, FUNCTION_A_MINUS_D},
        {FUNCTION_B_MINUS_A, FUNCTION_B_MINUS_B, FUNCTION_B_MINUS_C, FUNCTION_B_MINUS_D},
        {FUNCTION_C_MINUS_A, FUNCTION_C_MINUS_B, FUNCTION_C_MINUS_C, FUNCTION_C_MINUS_D},
        {FUNCTION_D_MINUS_A, FUNCTION_D_MINUS_B, FUNCTION_D_MINUS_C, FUNCTION_D_MINUS_D}};
    return ratio ? over[first][second] : minus[first][second];
}

void check(Qzl_Int8 chanList1, Qzl_Int8 chanList2, function_t istFunc, Qzl_Boolean* funcChg, char* calc_expr,
           bool ratio) {
    if (chanList1 < 1 || chanList1 > 4 || chanList2 < 1 || chanList2 > 4) return;
    if (istFunc == pairFunction(chanList1 - 1, chanList2 - 1, ratio)) return;
    std::snprintf(calc_expr, 30, "(SENS%d%cSENS%d)", chanList1, ratio ? '/' : '-', chanList2);
    *funcChg = 1;
}

}  // namespace

void conf_diffScpi_functionChange_check(Qzl_Int8 chanList1, Qzl_Int8 chanList2, function_t istFunc,
                                        Qzl_Boolean* funcChg, char* calc_expr) {
    check(chanList1, chanList2, istFunc, funcChg, calc_expr, false);
}

void conf_ratioScpi_functionChange_check(Qzl_Int8 chanList1, Qzl_Int8 chanList2, function_t istFunc,
                                         Qzl_Boolean* funcChg, char* calc_expr) {
    check(chanList1, chanList2, istFunc, funcChg, calc_expr, true);
}
