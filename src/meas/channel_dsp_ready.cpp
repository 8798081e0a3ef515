// Waiting for a channel's DSP to be idle before a new acquisition is set
// up, and the diagnostic that logs both boards' processing states.
#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t DSP_IDLE = 2;   // the state a new acquisition needs
constexpr int MAX_POLLS = 1000;
constexpr uint32_t POLL_US = 10000;

uint32_t processingState(Channel* c) {
    return c != nullptr && c->path != nullptr && c->path->dsp != nullptr ? c->path->dsp->read_processingState() : 0;
}

}  // namespace

void ChannelAB::channel_makeSureDSPisReadyForNewInit() {
    if (mode != PEAK_MODE || path == nullptr || path->dsp == nullptr || path->dsp->peakContinousOn) return;
    uint32_t state = path->dsp->read_processingState();
    if (state == DSP_IDLE) return;
    if (path->dapAssemblyCtrl != nullptr) path->dapAssemblyCtrl->Abort();
    micro_delay(1);
    pell_printf("DSP Abort, DSP state = %d\n", int(state));
    state = path->dsp->read_processingState();
    for (int polls = 0; state != DSP_IDLE && !abortMeasurement && !path->PendingSensorChange() && polls < MAX_POLLS;
         ++polls) {
        micro_delay(POLL_US);
        state = path->dsp->read_processingState();
        pell_printf("DSP state = %d\n", int(state));
    }
    if (state != DSP_IDLE) vantor1_printf(logLevelFault, "DSP state=%d, should be 2.\n", int(state));
}

void DSPState() {
    vantor1_printf(logLevelFault, "CHA DSPState %d\n", int(processingState(channelA)));
    vantor1_printf(logLevelFault, "CHB DSPState %d\n", int(processingState(channelB)));
}
