// The USB host stack: attach notification, node information, pipes and
// requests completed on the stack's task, cancellation, port reset, the
// descriptor parser, the OS layer and the controller on PCI.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bus.h"
#include "platform/usb/usbtmc_sensor.h"
#include "tests/platform/usb/usb_fixture.h"

namespace {

// Builds a Bulk-OUT message: a 12-byte header with the tag and its bitwise inverse, the text
// length in byte 4 and the end-of-message mark in byte 8, then the text. Zeros pad the whole to a
// multiple of four but do not count in the length: "*IDN?\n" gives length 6 and 20 bytes. Just the
// low byte of the length is filled in, so a text must stay below 256 characters.
std::vector<uint8_t> devDepMsgOut(uint8_t tag, const std::string& text) {
    std::vector<uint8_t> m{1, tag, uint8_t(~tag), 0, uint8_t(text.size()), 0, 0, 0, 1, 0, 0, 0};
    for (char c : text) m.push_back(uint8_t(c));
    while (m.size() % 4 != 0) m.push_back(0);
    return m;
}

// Asks for a reply of at most max bytes, low byte first: 2048 goes out as 0, 8. Two bytes carry
// the limit, so it must not exceed 65535.
std::vector<uint8_t> requestIn(uint8_t tag, uint32_t max) {
    return {2, tag, uint8_t(~tag), 0, uint8_t(max), uint8_t(max >> 8), 0, 0, 0, 0, 0, 0};
}

class UsbdTest : public UsbFixture {
protected:
    // Pipes to the sensor's Bulk-OUT and Bulk-IN endpoints.
    void openPipes(USBD_CLIENT_HANDLE client, USBD_NODE_ID node) {
        // A failed assert leaves this helper but not the test that called it, which runs on with
        // the failure recorded.
        ASSERT_EQ(usbdPipeCreate(client, node, 1, 1, 0, USB_XFRTYPE_BULK, USB_DIR_OUT, 64, 0, 0, &out_), OK);
        ASSERT_EQ(usbdPipeCreate(client, node, 2, 1, 0, USB_XFRTYPE_BULK, USB_DIR_IN, 64, 0, 0, &in_), OK);
    }
    UsbTmcSensor sensor_;
    USBD_PIPE_HANDLE out_ = 0, in_ = 0;
};

TEST_F(UsbdTest, AttachAndRemovalAreToldOnTheStackTaskWithTheNodesPlace) {
    USBD_CLIENT_HANDLE client = registerClient();
    UsbSimHub hub;
    UsbTmcSensor behindHub;
    ASSERT_TRUE(usbSimPlug(&sensor_, 2));
    ASSERT_TRUE(usbSimPlug(&hub, 1));
    // The hub goes on the bus first, because this device names it as its parent.
    ASSERT_TRUE(usbSimPlug(&behindHub, 3, &hub));
    EXPECT_FALSE(usbSimPlug(&sensor_, 3));        // already plugged
    EXPECT_FALSE(usbSimPlug(&behindHub, 2));      // the port is taken
    EXPECT_FALSE(usbSimPlug(&behindHub, 5));
    // The notices come from the stack's task, so the kernel has to run before they can be counted.
    kernelRunUntilIdle();

    const USBD_NODE_ID node = usbSimNodeId(&sensor_), hubNode = usbSimNodeId(&hub);
    const USBD_NODE_ID behind = usbSimNodeId(&behindHub);
    ASSERT_EQ(usbNotices.size(), 2u);   // the hub is no USBTMC interface
    EXPECT_EQ(usbNotices[0], (UsbNotice{node, USBD_DYNA_ATTACH, 0, 0, 0xFE, 3, 1}));
    EXPECT_EQ(usbNotices[1].node, behind);
    EXPECT_EQ(usbNoticeTask, "tUsbdBus");

    // A parent of 0 stands for the root hub, whose id is not known until some node has been asked
    // for it.
    const struct {
        USBD_NODE_ID node;
        uint16_t type;
        USBD_NODE_ID parent;
        uint16_t port;
    } places[] = {{node, USB_NODETYPE_DEVICE, 0, 2}, {hubNode, USB_NODETYPE_HUB, 0, 1},
                  {behind, USB_NODETYPE_DEVICE, hubNode, 3}};
    USBD_NODE_INFO info{};
    ASSERT_EQ(usbdNodeInfoGet(client, node, &info, sizeof info), OK);
    const USBD_NODE_ID root = info.rootId;
    for (const auto& p : places) {
        SCOPED_TRACE(p.port);
        ASSERT_EQ(usbdNodeInfoGet(client, p.node, &info, sizeof info), OK);
        EXPECT_EQ(info.nodeType, p.type);
        EXPECT_EQ(info.parentHubId, p.parent == 0 ? root : p.parent);
        EXPECT_EQ(info.parentHubPort, p.port);
        EXPECT_EQ(info.rootId, root);
    }

    // Emptied so that the count below covers the removal alone; sensor_ stays on the root hub and
    // must not appear.
    usbNotices.clear();
    ASSERT_TRUE(usbSimUnplug(&hub));   // takes the sensor behind it along
    kernelRunUntilIdle();
    ASSERT_EQ(usbNotices.size(), 1u);
    EXPECT_EQ(usbNotices[0], (UsbNotice{behind, USBD_DYNA_REMOVE, 0, 0, 0xFE, 3, 1}));
    // A node id ends with its device: asking for it afterwards is a bad handle, not an empty
    // answer.
    EXPECT_EQ(usbdNodeInfoGet(client, behind, &info, sizeof info), ERROR);
    EXPECT_EQ(errnoGet(), S_usbdLib_BAD_HANDLE);
    EXPECT_FALSE(usbSimPlugged(&behindHub));
}

TEST_F(UsbdTest, ALateRegistrationHearsOfDevicesAlreadyAttached) {
    ASSERT_TRUE(usbSimPlug(&sensor_, 4));
    kernelRunUntilIdle();
    EXPECT_TRUE(usbNotices.empty());
    registerClient();
    // The test runs no task between the registration and this check, so the notice must have
    // arrived by the time registerClient returns.
    ASSERT_EQ(usbNotices.size(), 1u);
    EXPECT_EQ(usbNotices[0].node, usbSimNodeId(&sensor_));
}

// The IN request is queued before the device has anything to say, waits through the naks and
// completes by itself once the query and the request for its reply have gone out. It is not
// submitted a second time.
TEST_F(UsbdTest, RequestsCompleteOnTheStackTaskWhenTheDeviceAnswers) {
    USBD_CLIENT_HANDLE client = registerClient();
    ASSERT_TRUE(usbSimPlug(&sensor_, 1));
    kernelRunUntilIdle();
    openPipes(client, usbSimNodeId(&sensor_));

    uint8_t reply[64] = {};
    Completion inDone;
    USB_IRP in = makeIrp(&inDone, USB_PID_IN, reply, sizeof reply);
    ASSERT_EQ(usbdTransfer(client, in_, &in), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(inDone.calls, 0);   // nothing asked yet: the device naks

    std::vector<uint8_t> query = devDepMsgOut(2, "*IDN?\n"), request = requestIn(3, 2048);
    Completion outDone, reqDone;
    USB_IRP out = makeIrp(&outDone, USB_PID_OUT, query.data(), uint32_t(query.size()));
    USB_IRP req = makeIrp(&reqDone, USB_PID_OUT, request.data(), uint32_t(request.size()));
    ASSERT_EQ(usbdTransfer(client, out_, &out), OK);
    EXPECT_EQ(usbdTransfer(client, out_, &out), ERROR);   // already in flight
    EXPECT_EQ(errnoGet(), S_usbdLib_IRP_BUSY);
    EXPECT_EQ(outDone.calls, 0);                           // never in the caller
    kernelRunUntilIdle();
    ASSERT_EQ(usbdTransfer(client, out_, &req), OK);
    kernelRunUntilIdle();

    EXPECT_EQ(outDone.calls, 1);
    EXPECT_EQ(outDone.result, OK);
    EXPECT_EQ(outDone.actLen, query.size());
    EXPECT_EQ(outDone.task, "tUsbdBus");
    ASSERT_EQ(inDone.calls, 1);
    EXPECT_EQ(inDone.result, OK);
    const std::string idn = "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n";
    ASSERT_GE(inDone.actLen, 12u);
    // The reply repeats tag 3 of the message that asked for it, not tag 2 of the query.
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(reply[1], 3);
    // The 64-byte buffer has room for the 12-byte header and 52 characters, while the
    // identification has 53 with its newline. A full buffer therefore lacks the newline, so both
    // sides are cut to what arrived.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 12, std::min<size_t>(idn.size(), inDone.actLen - 12)),
              idn.substr(0, inDone.actLen - 12));
}

TEST_F(UsbdTest, CancelledAndOrphanedRequestsCompleteAsCancelledAndUnpluggingAnswersNothing) {
    USBD_CLIENT_HANDLE client = registerClient();
    ASSERT_TRUE(usbSimPlug(&sensor_, 1));
    kernelRunUntilIdle();
    openPipes(client, usbSimNodeId(&sensor_));
    uint8_t reply[64];
    Completion first, second;
    USB_IRP a = makeIrp(&first, USB_PID_IN, reply, sizeof reply);
    USB_IRP b = makeIrp(&second, USB_PID_IN, reply, sizeof reply);
    ASSERT_EQ(usbdTransfer(client, in_, &a), OK);
    ASSERT_EQ(usbdTransferAbort(client, in_, &a), OK);
    // The abort takes effect at once although the completion callback has yet to run on the
    // stack's task.
    EXPECT_EQ(usbdTransferAbort(client, in_, &a), ERROR);   // no longer in flight
    kernelRunUntilIdle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.result, S_usbdLib_IRP_CANCELED);
    EXPECT_EQ(first.task, "tUsbdBus");

    ASSERT_EQ(usbdTransfer(client, in_, &b), OK);
    ASSERT_TRUE(usbSimUnplug(&sensor_));
    kernelRunUntilIdle();
    EXPECT_EQ(second.calls, 0);   // a device that is gone answers nothing
    // The first request has completed and may be used again, so this refusal is about the missing
    // device and not a busy request.
    EXPECT_EQ(usbdTransfer(client, in_, &a), ERROR);
    EXPECT_EQ(errnoGet(), S_usbdLib_DEVICE_GONE);
    // Destroying the pipe is what hands back a request stranded by the unplugging; until then its
    // buffer and IRP still belong to the stack.
    ASSERT_EQ(usbdPipeDestroy(client, in_), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, S_usbdLib_IRP_CANCELED);
}

TEST_F(UsbdTest, PortResetOnTheParentHubResetsTheDeviceOnThatPort) {
    USBD_CLIENT_HANDLE client = registerClient();
    UsbSimHub hub;
    UsbTmcSensor other;
    ASSERT_TRUE(usbSimPlug(&hub, 3));
    ASSERT_TRUE(usbSimPlug(&sensor_, 2, &hub));
    // This device shares port number 2 with the sensor but sits on the root hub, so a reset that
    // ignored which hub was addressed would show up here.
    ASSERT_TRUE(usbSimPlug(&other, 2));
    kernelRunUntilIdle();
    ASSERT_EQ(usbdFeatureSet(client, usbSimNodeId(&hub), 0x23, USB_HUB_FSEL_PORT_RESET, 2), OK);
    // A count of exactly 1 also shows that plugging the device in does not count as a port reset.
    EXPECT_EQ(sensor_.PortResets(), 1);
    EXPECT_EQ(other.PortResets(), 0);
    EXPECT_EQ(usbdFeatureSet(client, usbSimNodeId(&hub), 0x23, USB_HUB_FSEL_PORT_RESET, 5), ERROR);
}

TEST_F(UsbdTest, ControlRequestsReachTheDeviceAndAStallIsAnError) {
    USBD_CLIENT_HANDLE client = registerClient();
    ASSERT_TRUE(usbSimPlug(&sensor_, 1));
    kernelRunUntilIdle();
    const USBD_NODE_ID node = usbSimNodeId(&sensor_);
    uint8_t caps[24] = {};
    uint16_t got = 0;
    // Control requests finish within the call: the answer is read here without running the kernel
    // in between.
    ASSERT_EQ(usbdVendorSpecific(client, node, 0xA1, 7, 0, 0, sizeof caps, caps, &got), OK);
    EXPECT_EQ(got, 24);
    EXPECT_EQ(caps[0], 1);
    EXPECT_EQ(usbdVendorSpecific(client, node, 0xA1, 99, 0, 0, 1, caps, &got), ERROR);
    EXPECT_EQ(errnoGet(), S_usbdLib_STALLED);
    // A length of 24 with no buffer to put it in is refused.
    EXPECT_EQ(usbdVendorSpecific(client, node, 0xA1, 7, 0, 0, 24, nullptr, &got), ERROR);
    // The node is still valid here, so the bad handle can only be the client's.
    EXPECT_EQ(usbdVendorSpecific(client + 1000, node, 0xA1, 7, 0, 0, 24, caps, &got), ERROR);
    EXPECT_EQ(errnoGet(), S_usbdLib_BAD_HANDLE);
    uint8_t device[18] = {};
    ASSERT_EQ(usbdDescriptorGet(client, node, 0, USB_DESCR_DEVICE, 0, 0, sizeof device, device, &got), OK);
    EXPECT_EQ(got, 18);
    EXPECT_EQ(device[1], USB_DESCR_DEVICE);
}

TEST(UsbDescrParse, TheWalkStopsAtMalformedLengthsAndNeverHandsOutWhatDoesNotFit) {
    // A descriptor starts with its length and then its type, and the walk steps by that length.
    // Length 0 would never advance, and length 1 does not even cover the type byte. In "runs past
    // the end" the interface descriptor at offset 2 claims 9 bytes where 5 are left, so it is not
    // returned although its type matches.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int foundAt;   // offset of the interface descriptor found, -1 none
    } cases[] = {
        {"well formed", {9, 2, 0, 0, 1, 1, 0, 0, 0, 9, 4, 0, 0, 0, 0xFE, 3, 1, 0}, 9},
        {"length 0 loops no more", {0, 2, 9, 4, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"length 1", {1, 2, 9, 4, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"runs past the end", {2, 2, 9, 4, 0, 0, 0}, -1},
        {"half a header", {9}, -1},
        {"empty", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = c.bytes;
        auto* found = static_cast<uint8_t*>(usbDescrParse(b.data(), uint32_t(b.size()), USB_DESCR_INTERFACE));
        EXPECT_EQ(found == nullptr ? -1 : int(found - b.data()), c.foundAt);
    }
    std::vector<uint8_t> two{9, 4, 0, 0, 0, 0, 0, 0, 0, 9, 4, 1, 0, 0, 0, 0, 0, 0};
    uint8_t* p = two.data();
    uint32_t left = uint32_t(two.size());
    // Each successful call moves p and left past the descriptor it returns; otherwise the second
    // call would find interface 0 again. After both 9-byte descriptors nothing is left and the
    // search gives null.
    auto* first = static_cast<USB_INTERFACE_DESCR*>(usbDescrParseSkip(&p, &left, USB_DESCR_INTERFACE));
    auto* second = static_cast<USB_INTERFACE_DESCR*>(usbDescrParseSkip(&p, &left, USB_DESCR_INTERFACE));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->interfaceNumber, 1);
    EXPECT_EQ(usbDescrParseSkip(&p, &left, USB_DESCR_INTERFACE), nullptr);
}

TEST(UsbLists, LinkUnlinkAndWalkInOrder) {
    LIST_HEAD list{};
    LINK l1{}, l2{}, l3{};
    int a = 1, b = 2, c = 3;
    // Two additions at the tail and one at the head give the order c, a, b. The list hands back
    // the linked structures, while walking on and unlinking go by the LINK.
    usbListLink(&list, &a, &l1, LINK_TAIL);
    usbListLink(&list, &b, &l2, LINK_TAIL);
    usbListLink(&list, &c, &l3, LINK_HEAD);
    EXPECT_EQ(usbListFirst(&list), &c);
    EXPECT_EQ(usbListNext(&l3), &a);
    // Takes out the head and then the tail, so that both ends of the list have to be repaired.
    usbListUnlink(&l3);
    usbListUnlink(&l2);
    EXPECT_EQ(usbListFirst(&list), &a);
    EXPECT_EQ(usbListNext(&l1), nullptr);
    usbListUnlink(&l1);
    EXPECT_EQ(usbListFirst(&list), nullptr);
    // The tail must be cleared with the last element, or a later LINK_TAIL would follow a link
    // that is no longer in the list.
    EXPECT_EQ(list.tail, nullptr);
}

TEST_F(UsbFixture, SemaphoreWaitsInMillisecondsRoundUpToTicks) {
    // A tick is 10 ms, and a part of a tick counts as a whole one so that a wait is never shorter
    // than asked: 11 ms gives 2. OSS_BLOCK is a marker and must not be rounded like a duration.
    const struct {
        uint32_t ms;
        int ticks;
    } cases[] = {{0, 0}, {1, 1}, {10, 1}, {11, 2}, {8000, 800}, {OSS_BLOCK, WAIT_FOREVER}};
    for (const auto& c : cases) EXPECT_EQ(ossMsToTicks(c.ms), c.ticks) << c.ms;
    SEM_HANDLE sem = nullptr;
    ASSERT_EQ(ossSemCreate(1, 0, &sem), OK);
    const uint32_t start = tickGet();
    // The semaphore starts empty and nobody gives it, so the take runs into its timeout: 15 ms is
    // 2 ticks.
    EXPECT_EQ(ossSemTake(sem, 15), ERROR);
    EXPECT_EQ(tickGet() - start, 2u);
    EXPECT_EQ(ossSemGive(sem), OK);
    EXPECT_EQ(ossSemTake(sem, OSS_DONT_BLOCK), OK);
    EXPECT_EQ(ossSemDestroy(sem), OK);
}

TEST_F(UsbFixture, TheControllersRevisionRegisterIsOnTheBusBehindBar0) {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x1033, 0x0035, 0, &bus, &dev, &func), OK);
    // The low four bits of a memory BAR are flags and not part of the address.
    const uint32_t bar = pciConfigRead32(bus, dev, func, 0x10) & ~0xFu;
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(busRead32(bar + 0x40000000), 0x10010000u);   // bus bytes 10 01 00 00, read big-endian
    busWrite32(bar + 0x40000000, 0);                          // read-only
    EXPECT_EQ(busRead32(bar + 0x40000000), 0x10010000u);
}

// Not built on the fixture, since it needs the time before a controller exists; it therefore
// starts and stops the kernel and the simulation itself.
TEST(UsbHostAttach, DevicesAreToldOfOnlyOnceTheControllerIsAttached) {
    kernelInit(KernelClock::Virtual);
    boardHostReset();
    usbNotices.clear();
    USBD_CLIENT_HANDLE client = 0;
    ASSERT_EQ(usbdClientRegister("early", &client), OK);   // clients may come first
    ASSERT_EQ(usbdDynamicAttachRegister(client, 0xFE, 3, 1, false, usbRecordNotice), OK);
    UsbTmcSensor sensor;
    ASSERT_TRUE(usbSimPlug(&sensor, 1));
    kernelRunUntilIdle();
    // No controller function has been put on PCI yet, so attaching fails, and the plugged sensor
    // stays unannounced even after the kernel has run.
    EXPECT_EQ(usbHostAttachOhci(), ERROR);
    EXPECT_EQ(errnoGet(), S_usbdLib_NOT_INITIALIZED);
    EXPECT_EQ(usbHostAttachEhci(), ERROR);
    kernelRunUntilIdle();
    EXPECT_TRUE(usbNotices.empty());

    UsbOhciFunction ohci;
    ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci));
    ASSERT_EQ(usbHostAttachOhci(), OK);
    EXPECT_EQ(usbHostAttachEhci(), OK);
    kernelRunUntilIdle();
    ASSERT_EQ(usbNotices.size(), 1u);
    EXPECT_EQ(usbNotices[0].action, USBD_DYNA_ATTACH);
    // The sensor and the PCI function are locals, so the simulation and the PCI bus must let go of
    // them before the test returns. The kernel stops first, so that no task uses them meanwhile.
    kernelShutdown();
    usbSimReset();
    pciDeviceRemove(&ohci);
}

}  // namespace
