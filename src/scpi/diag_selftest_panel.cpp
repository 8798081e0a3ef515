// DIAGnostic:SELFtest and the front-panel messages and last key of the
// self-test screens: the mode and end markers, the host board's on-chip RAM
// self-test word, an attention pop-up with the tester's text and its
// removal, and the code of the last key the panel's processor sent.
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

Qzl_Happening DiagSelfTestModeCmd() {
    vantor1_printf(logLevelDebug, "DiagSelfTestModeCmd\n");
    return hap_OK;
}

Qzl_Happening DiagSelfTestEndCmd() {
    vantor1_printf(logLevelDebug, "DiagSelfTestEndCmd\n");
    return hap_OK;
}

Qzl_Happening DiagSelfTestKMCBSelfTestQuery(HardwareManager* handle_hwManager, Qzl_Int32* resp1data) {
    vantor1_printf(logLevelDebug, "DiagSelfTestKMCBSelfTestQuery\n");
    auto* host = handle_hwManager != nullptr ? dynamic_cast<HostProcessorAssembly*>(handle_hwManager->GetHardware(
                                                   HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY))
                                             : nullptr;
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    uint32_t summary = 0;
    host->SelfTestInfo(&summary);
    if (summary != 0)
        vantor1_printf(logLevelFault, "DiagSelfTestKMCBSelfTestQuery: On-chip RAM summary word non-zero: 0x%08X.\n",
                       unsigned(summary));
    *resp1data = Qzl_Int32(summary);
    return hap_OK;
}

Qzl_Happening DiagSelfTestFPMsgSetupCmd(char* par1data) {
    requestPopUp(ATTENTION_TITLE, par1data != nullptr ? par1data : "");
    return hap_OK;
}

Qzl_Happening DiagSelfTestFPMsgClearCmd() {
    restorePopUpArea();
    return hap_OK;
}

Qzl_Happening DiagSelfTestFPKeypressQuery(Qzl_Int8* resp1data) {
    vantor1_printf(logLevelDebug, "DiagSelfTestFPKeypressQuery\n");
    *resp1data = Qzl_Int8(fpanel_lastKeyCode());
    return hap_OK;
}
