// DIAGnostic:SELFtest:CW: the codes of the CW path test and the readings
// that its last run left for each channel.
#include "src/bist/path_checks.h"
#include "src/bist/path_test_blocks.h"
#include "include/channel.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// The channel of the CW1 or CW2 keyword (the second level).
int cwKeywordChannel(const Qzl_IntAlignStruct* subop) { return subop != nullptr && subop->levelValues[1] == 2 ? 1 : 0; }

}  // namespace

Qzl_Happening getCWLinTestAoutCDAC(Qzl_Block* resp1data) {
    static PathTestBlockBuffer<int32_t, CW_CHECK_AOUT_LEVELS> buffer;
    return pathTestArrayBlock(i_AoutCDacVal, buffer, resp1data);
}

Qzl_Happening getCWLinTestAinCDAC(Qzl_Block* resp1data) {
    static PathTestBlockBuffer<int32_t, CW_CHECK_AIN_LEVELS> buffer;
    return pathTestArrayBlock(i_AinCDacVal, buffer, resp1data);
}

Qzl_Happening getCWLinTestAoutMeas(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    static PathTestBlockBuffer<double, CW_CHECK_AOUT_LEVELS> buffer;
    pathTestBlock(cwCheckAoutReadings(cwKeywordChannel(subop)), sizeof(double), CW_CHECK_AOUT_LEVELS, buffer.bytes,
                  resp1data);
    return hap_OK;
}

Qzl_Happening getCWLinTestAinMeas(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    static PathTestBlockBuffer<double, CW_CHECK_AIN_LEVELS> buffer;
    pathTestBlock(cwCheckAinReadings(cwKeywordChannel(subop)), sizeof(double), CW_CHECK_AIN_LEVELS, buffer.bytes,
                  resp1data);
    return hap_OK;
}
