// Remote/local state and address status: the transitions, and the one
// helper every caller goes through, which stores a change and queues the
// remote/local notification after it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/usb_local_remote.h"
#include "qzl/usb_dr/usb_notify.h"

namespace {

// Runs one table of transitions twice: through localRemote, which returns the new state and
// updates the address byte in place, then through tmc488_localRemoteEvent on an interface, with
// the notification thread delivering the callback. Each row loads its own starting state, so rows
// do not depend on their order.
struct Step {
    LocalRemoteType from;
    RENStateType ren;
    uint8_t addressBefore;
    LocalRemoteEventType event;
    LocalRemoteType to;
    uint8_t addressAfter;
};

// In the address byte, 0x80 goes with the remote states and 0x40 with lockout, so remote under
// lockout is 0xC0. Suspended drops only the remote part (0xC0 to 0x40), while RENdeAsserted drops
// both.
const Step steps[] = {
    {LocalState, deasserted, 0x00, LocalLockout, LocalState, 0x00},                 // no REN: nothing
    {LocalState, asserted, 0x00, LocalLockout, LocalWithLockoutState, 0x40},
    {LocalWithLockoutState, asserted, 0x40, otsGT0, RemoteWithLockoutState, 0xC0},  // a message in LWLS
    {RemoteWithLockoutState, asserted, 0xC0, ReturnToLocal, RemoteWithLockoutState, 0xC0},  // under lockout
    {RemoteWithLockoutState, asserted, 0xC0, GoToLocal, LocalWithLockoutState, 0x40},
    {RemoteWithLockoutState, asserted, 0xC0, RENdeAsserted, LocalState, 0x00},
    {LocalState, deasserted, 0x00, RENdeAsserted, LocalState, 0x00},                // REN off in Local: 0
    {LocalState, asserted, 0x00, Trigger, RemoteState, 0x80},
    {LocalState, deasserted, 0x00, otsGT0, LocalState, 0x00},
    {RemoteState, asserted, 0x80, ReturnToLocal, LocalState, 0x00},
    {RemoteState, asserted, 0x80, LocalLockout, RemoteWithLockoutState, 0xC0},
    {RemoteState, asserted, 0x80, Suspended, LocalState, 0x00},
    {RemoteWithLockoutState, asserted, 0xC0, Suspended, LocalWithLockoutState, 0x40},
    {LocalWithLockoutState, asserted, 0x40, Clear, RemoteWithLockoutState, 0xC0},
};

TEST(UsbLocalRemote, TransitionsAndAddressStatus) {
    for (const Step& s : steps) {
        uint8_t address = s.addressBefore;
        EXPECT_EQ(localRemote(s.from, s.ren, &address, s.event), s.to) << int(s.from) << " " << int(s.event);
        EXPECT_EQ(address, s.addressAfter) << int(s.from) << " " << int(s.event);
    }
}

std::vector<int> rlcValues;
void onRlc(Qzl_Int32 value, void*) { rlcValues.push_back(value); }

TEST(UsbLocalRemote, EveryChangeIsStoredAndNotifiedOnce) {
    kernelInit(KernelClock::Virtual);
    auto h = std::make_unique<Usb_Handle>();
    h->core.RLCNotify = onRlc;
    ASSERT_EQ(usb_notifyOpen(h.get()), 0);
    TMC488_INTERFACE intf{};
    intf.drvrCoreHandle = h.get();
    for (const Step& s : steps) {
        rlcValues.clear();
        intf.localRemoteState = s.from;
        intf.REN = s.ren;
        intf.addressStatus = s.addressBefore;
        bool changed = tmc488_localRemoteEvent(&intf, s.event);
        // The callback runs on the notification thread, so rlcValues cannot be judged before that
        // thread has had its turn.
        kernelRunUntilIdle();
        EXPECT_EQ(intf.localRemoteState, s.to);
        EXPECT_EQ(intf.addressStatus, s.addressAfter);
        EXPECT_EQ(changed, s.to != s.from);
        // A row that keeps its state, such as LocalLockout without REN, must give an empty list; a
        // change gives one value, the new address status.
        EXPECT_EQ(rlcValues, changed ? std::vector<int>{s.addressAfter} : std::vector<int>{});
    }
    // The notification side is closed while the kernel still runs and the handle still exists.
    EXPECT_EQ(usb_notifyClose(h.get()), 0);
    kernelShutdown();
    inet_osLayerReset();
}

}  // namespace
