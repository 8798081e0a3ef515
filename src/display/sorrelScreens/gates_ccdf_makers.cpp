/*
 * Stores the create functions of two screens and their two collections in the FpanMade maker
 * slots, one per type; nothing is created here.
 */
#include "src/display/sorrelScreens/gates_ccdf_makers.h"

#include "src/display/sorrelScreens/small_ccdf_screen.h"
#include "src/display/sorrelScreens/text_gates_screen.h"

void gatesCcdfScreens_install() {
    FpanMade<TextGatesParamCollection>::maker = textGatesParams_create;
    FpanMade<ITextGatesSetupScreen>::maker = textGatesScreen_create;
    FpanMade<SmallCCDFParamCollection>::maker = smallCCDFParams_create;
    FpanMade<ISmallCCDFScreen>::maker = smallCCDFScreen_create;
}
