// The instrument's framework in process, with its LAN interfaces and its
// GPIB port on the simulated chip and bus, on the real clock: made once and
// kept for the process (benchmarks and the GPIB framework test).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/fpga_config.h"
#include "platform/board_host.h"
#include "platform/fpga_host.h"
#include "platform/gpib_bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "qzl/qvib/qvib.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "tests/support/free_ports.h"
#include "tests/support/host_assembly.h"

struct GpibInstrument {
    QzlRemoteControl* control = nullptr;
    int gpibAddress = -1;
    bool ok = false;

    GpibInstrument() {
        // Below TMPDIR, which the test command removes at its end: the
        // instrument lives as long as the process, which cannot remove it.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/duo-gpib-XXXXXX";
        hostSetStateDir(::mkdtemp(pattern.data()));
        hostSetPortOffset(::freePortOffset({5000, 5024, 5025}));
        SetLogFd(::open("/dev/null", O_WRONLY));
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Real, 100);
        // The motherboard shares the FPGA's interrupt with the GPIB chip.
        motherboardInstall();
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        sysHwInit2();
        HardwareInit();
        if (registerHostAssembly() == nullptr || !QzlInit()) return;
        control = QzlRemoteControlOpen(qzlManager, &inst_semeval, inst_scum, inst_scpi, inst_ieee_common);
        if (control == nullptr || !control->LanRemoteStart()) return;
        hostFpgaInstall();
        std::vector<uint8_t> design = hostFpgaMakeStream(1, 64);
        if (fpgaConfig(design.data(), uint32_t(design.size())) != 0) return;
        gpibBusInstall();
        if (!control->GpibRemoteStart()) return;
        // Ready once the connection has registered its notifications.
        GpibController bus;
        for (int tries = 0; tries < 1000 && !ready(); ++tries) taskDelay(1);
        std::vector<int> at = bus.listeners();
        if (!at.empty()) gpibAddress = at.front();
        ok = ready() && gpibAddress >= 0;
    }

    static bool ready() {
        Drvr_Handle* d = qvib_publishedStream();
        return d != nullptr && d->getFunction(d, "RLCNotify", nullptr) != nullptr;
    }

    static GpibInstrument& get() {
        static GpibInstrument* i = new GpibInstrument;   // lives as long as the process
        return *i;
    }
};
