// The hardware model started as the firmware starts it, the CW processing
// and the measurement paths of channels A and B, on the virtual clock.  The
// channels are the start-up's plain channel records holding their paths.
#pragma once

#include "bsp/fpga_int.h"
#include "include/cwProcessing.h"
#include "platform/dap_board.h"
#include "platform/ext_irq.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbd.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/display/display_lock.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "include/channel.h"
#include "src/display/display.h"
#include "src/meas/calculate.h"
#include "src/meas/measureproc.h"
#include "src/meas/mp.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/dispatch_channel.h"
#include "tests/support/instrument_state.h"

class MeasFixture : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        // As start-up does: the motherboard's interrupts of channels A and B
        // go to the channels, and the display observes the calculation and
        // the channels.
        measurement_connectMotherboardInterrupts();
        display_setMeasurement(&calculate, channels);
        // The motherboard's interrupt lines through the host FPGA, as on
        // the instrument (installed after the host FPGA's own model).
        motherboardInstall();
        fpgaIntLibReset();
        displayLockCreate();   // the display-list lock of this kernel
        if (silentPanel_) panelSimSetSilent(true);   // a front panel that never answers
        if (dapBoards_) dapBoardsInstall(2);
        if (usbHost_) {
            ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci_));   // the USB host board's controller
        }
        ASSERT_TRUE(HardwareInit());
        // The instrument state at its defaults.
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        cwStuff = new cwProcessing;
        keptObjects().push_back(cwStuff);
        for (int c = 0; c < 2; ++c) {
            path[c] = new MeasPath(nullptr, static_cast<channel_t>(c));
            keptObjects().push_back(path[c]);
            channel_[c].pid = 0;
            channel_[c].path = path[c];
        }
        channelA = &channel_[0];
        channelB = &channel_[1];
    }
    void TearDown() override {
        channelA = channelB = nullptr;
        cwStuff = nullptr;
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
        if (dapBoards_) dapBoardsRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        fpgaIntLibReset();
        HardwareFixture::TearDown();
        if (usbHost_) {
            usbSimReset();
            usbTmc488OsLayerReset();
            usrUsbTmc488OsLayerReset();
            pciDeviceRemove(&ohci_);
            hwManager = nullptr;   // its USB clients belong to the ended kernel
        }
    }
    cwProcessingChannel* cw(int c) { return cwStuff->channel(static_cast<channel_t>(c)); }

    void setBool(const Is_IdStruct* id, int index, bool value) {
        Qzl_Boolean v = value;
        is_->safeWrite(is_, id, &v, index, QZL_TYPE_BOOLEAN);
    }

    MeasPath* path[2] = {};
    bool silentPanel_ = false;
    bool dapBoards_ = false;   // acquisition boards on both channels
    bool usbHost_ = false;     // the USB host board
    UsbOhciFunction ohci_;
    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
    DispatchChannel channel_[2];
};
