// Library sessions on the meter ("inst0") and on the emulated GPIB interface
// ("qvib7"): addresses, types, transfers, status, clear, remote and local.
#include <algorithm>
#include <cstring>

#include "qzl/qzldrv/qvib_emul.h"
#include "tests/qzl/m_kvil/kvil_fixture.h"

namespace {

using KvilSessions = KvilTest;

TEST_F(KvilSessions, TheMetersOwnInstrument) {
    INST id = open("inst0");
    ASSERT_NE(id, 0);
    int type = 0, intf = 0, prim = 0, sec = 0, lu = 0;
    EXPECT_EQ(igetsesstype(id, &type), 0);
    // Device sessions have type 2 and interface sessions type 1.
    EXPECT_EQ(type, 2);
    EXPECT_EQ(igetintftype(id, &intf), 0);
    EXPECT_EQ(intf, 6);
    EXPECT_EQ(igetdevaddr(id, &prim, &sec), 0);
    // This instrument has no bus address, which is reported as -1 for both parts.
    EXPECT_EQ(prim, -1);
    EXPECT_EQ(sec, -1);
    EXPECT_EQ(igetlu(id, &lu), 0);
    // The logical unit is the number the fixture passed to inet_open with this name.
    EXPECT_EQ(lu, 8);
    ASSERT_EQ(itermchr(id, '\n'), 0);
    ASSERT_EQ(itimeout(id, 1000), 0);
    query(id, "*IDN?\n", "ID,1");
    unsigned char stb = 0;
    EXPECT_EQ(ireadstb(id, &stb), 0);
    // Bit 0x10 of the status byte is set while an answer waits to be read, and is clear again
    // after the read.
    EXPECT_EQ(stb & 0x10, 0x10);
    Read r = read(id);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, "ID,1\n");
    // The reason is a set of bits: the last byte is the termination character and also carries the
    // end of the message, so both are set.
    EXPECT_EQ(r.reason, 2 | 4);
    EXPECT_EQ(ireadstb(id, &stb), 0);
    EXPECT_EQ(stb & 0x10, 0);
    EXPECT_EQ(iremote(id), 0);
    // Here iremote sets both bits, while a device session on the emulated bus gets only 0x80.
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0xC0);
    EXPECT_EQ(ilocal(id), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x00);
}

TEST_F(KvilSessions, ClearThrowsAnUnreadResponseAway) {
    INST id = open("inst0");
    itermchr(id, '\n');
    itimeout(id, 1000);
    query(id, "A?\n", "first");
    EXPECT_EQ(iclear(id), 0);
    // The parser meets the clear as a code in its input. It must take it here, or the next query
    // would find it ahead of its own text.
    EXPECT_EQ(s()->getChar(s()), LEX_DCAS);
    s()->vectors->control(s(), io(Ioc_RELEASE_ERROR));
    query(id, "B?\n", "second");
    Read r = read(id);
    EXPECT_EQ(r.result, 0);
    // Had "first" survived the clear, it would have come out of this read.
    EXPECT_EQ(r.text, "second\n");
}

TEST_F(KvilSessions, ADeviceOnTheEmulatedBus) {
    INST id = open("qvib7,13");
    ASSERT_NE(id, 0);
    int type = 0, intf = 0, prim = 0, sec = 0;
    igetsesstype(id, &type);
    igetintftype(id, &intf);
    igetdevaddr(id, &prim, &sec);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(intf, 1);
    // 13 is the bus address the fixture gave the meter.
    EXPECT_EQ(prim, 13);
    EXPECT_EQ(sec, -1);
    itermchr(id, '\n');
    itimeout(id, 1000);
    query(id, "*IDN?\n", "ID,1");
    Read r = read(id);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, "ID,1\n");
    EXPECT_EQ(r.reason, 2 | 4);
    // Set from the driver side after the answer has been read, so the bit seen below comes from
    // this call and not from a waiting response.
    s()->vectors->spollSet(s(), 0x10);
    unsigned char stb = 0;
    EXPECT_EQ(ireadstb(id, &stb), 0);
    EXPECT_EQ(stb & 0x10, 0x10);
    auto* bus = static_cast<QvibEmul_Handle*>(entry()->qvibEmulHandle);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->instState.talkerState, QVIB_TALK_IDLE);  // the poll leaves the bus unaddressed
    EXPECT_EQ(bus->instState.serialPollState, QVIB_SPOLL_IDLE);
    EXPECT_EQ(iremote(id), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x80);
    EXPECT_EQ(ilocal(id), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x00);
}

TEST_F(KvilSessions, AReadFromAnotherBusAddressEndsAtItsTimeOut) {
    INST id = open("qvib7,5");
    ASSERT_NE(id, 0);
    itimeout(id, 500);
    // The meter sits at address 13, so nothing talks at address 5 and only the time-out can end
    // the read.
    KvilTask t;
    Read r;
    t.fn = [&] { r = read(id); };
    t.start();
    kernelRunUntilIdle();
    // Stops two ticks short of the limit, then goes three further. The read must end in that
    // window, no later than one tick past 500 ms.
    kernelAdvance(ticksFor(500) - 2);
    EXPECT_FALSE(t.done);
    kernelAdvance(3);
    ASSERT_TRUE(t.done);
    EXPECT_EQ(r.result, 15);
}

TEST_F(KvilSessions, CommandBytesOnTheInterfaceMakeTheMeterRemote) {
    INST intf = open("qvib7");
    ASSERT_NE(intf, 0);
    int type = 0;
    igetsesstype(intf, &type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(igpibrenctl(intf, 1), 0);
    // 0x3F is unlisten and 0x2D is 0x20 + 13, the listen address of the meter. Remote enable must
    // already be on, since a device goes remote when it is addressed to listen.
    EXPECT_EQ(igpibsendcmd(intf, "\x3F\x2D", 2), 0);
    EXPECT_EQ(entry()->addressStatus & 0x80, 0x80);
    // The controller (address 21) is active system controller, not addressed,
    // with ATN still asserted after the commands and the listener holding NDAC.
    struct Case {
        int code, value;
    } cases[] = {
        {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 21},
        {9, (1 << 10) | (1 << 7) | (1 << 2) | (1 << 1)},  // active controller, REN, ATN, NDAC
    };
    for (const Case& c : cases) {
        int status = -1;
        // Code 9 returns several conditions in one word: 1024 + 128 + 4 + 2 = 1158.
        EXPECT_EQ(igpibbusstatus(intf, c.code, &status), 0) << c.code;
        EXPECT_EQ(status, c.value) << c.code;
    }
    int status = 0;
    // A status code beyond the table and a null result pointer are both refused with 5.
    EXPECT_EQ(igpibbusstatus(intf, 10, &status), 5);
    EXPECT_EQ(igpibbusstatus(intf, 9, nullptr), 5);
}

TEST_F(KvilSessions, Addresses) {
    struct Case {
        const char* addr;
        int error;
        int prim;
    } cases[] = {
        {"qvib7,;2", 0, 0},          {"qvib7, 13", 1, 0},    {"qvib7,-1", 1, 0},   {"qvib7,dev[x]", 1, 0},
        {"qvib7,13 x", 1, 0},        {"qvib7,13,2", 21, 0},  {"qvib7,dev", 21, 0}, {"qvib7,cmdr", 22, 0},
        {"qvib7,13;2[abc]:rest", 0, 13}, {"nosuch", 3, 0},   {"7,13", 0, 13},
    };
    // Misspelt addresses give 1 and an unknown name 3, while 21 and 22 stand for forms that are
    // read but not accepted. An empty device part opens at primary address 0, and what follows the
    // 13 in the long form does not change the address.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        INST id = open(c.addr);
        EXPECT_EQ(id != 0, c.error == 0);
        if (id == 0) {
            EXPECT_EQ(igeterrno(), c.error);
            continue;
        }
        // -5 and not -1, because -1 is a value the call may really return.
        int prim = -5, sec = -5;
        EXPECT_EQ(igetdevaddr(id, &prim, &sec), 0);
        EXPECT_EQ(prim, c.prim);
        close(id);
    }
    EXPECT_EQ(iopen(nullptr), 0);
    EXPECT_EQ(igeterrno(), 5);
}

TEST_F(KvilSessions, The33rdSessionOnAServerIsRefused) {
    // The two names alternate, 16 sessions each, to show that they draw on the same 32 places of
    // one server.
    for (int i = 0; i < 32; ++i) ASSERT_NE(open(i % 2 ? "inst0" : "qvib7,13"), 0) << i;
    EXPECT_EQ(iopen("qvib7"), 0);
    // The refusal has code 9, the same as when the library itself is full.
    EXPECT_EQ(igeterrno(), 9);
    close(sessions.back());
    EXPECT_NE(open("qvib7"), 0);  // a slot is free again
}

TEST_F(KvilSessions, LibraryCallsWithoutASession) {
    // 29 is the code the printing handler shows as an unknown error; here a code without text
    // gives a null pointer.
    EXPECT_EQ(igeterrstr(29), nullptr);
    EXPECT_EQ(igeterrstr(-1), nullptr);
    EXPECT_EQ(igeterrstr(256), nullptr);
    EXPECT_STREQ(igeterrstr(23), "Externally aborted");
    EXPECT_EQ(itrace(0), 18);
    EXPECT_EQ(itrace(-1), 5);
    char b[8] = {};
    // The swap refuses a length of 0, an item size of 3 even though 6 is a multiple of it, and a
    // length of 6 for items of 4 bytes.
    EXPECT_EQ(iswap(b, 0, 2), 5);
    EXPECT_EQ(iswap(b, 6, 3), 5);
    EXPECT_EQ(iswap(b, 6, 4), 5);
    INST id = open("inst0");
    EXPECT_EQ(ihint(id, 6), 5);
    EXPECT_EQ(isetintr(id, 32, 1), 5);
    EXPECT_EQ(isetintr(id, -1, 1), 5);
    EXPECT_EQ(igeterrno(), 5);
    EXPECT_EQ(itimeout(id, 100), 0);
    EXPECT_EQ(igeterrno(), 5);  // a successful call leaves it
    // -1 switches the termination character off and is read back as such.
    EXPECT_EQ(itermchr(id, -1), 0);
    int chr = 0;
    EXPECT_EQ(igettermchr(id, &chr), 0);
    EXPECT_EQ(chr, -1);
    // 0 is what a failed open returns, and 256 lies beyond the 255 sessions the library can hold.
    EXPECT_EQ(iclose(0), 4);
    EXPECT_EQ(iclose(256), 4);
}

TEST_F(KvilSessions, SwapsFollowTheHostByteOrder) {
    const std::uint32_t value = 0x11223344;
    char le[4] = {0x44, 0x33, 0x22, 0x11};
    char be[4] = {0x11, 0x22, 0x33, 0x44};
    // One item of four bytes. On a little-endian host this call leaves the bytes alone and ibeswap
    // reverses them; on a big-endian host it is the other way round.
    EXPECT_EQ(ileswap(le, 4, 4), 0);
    EXPECT_EQ(ibeswap(be, 4, 4), 0);
    std::uint32_t fromLe = 0, fromBe = 0;
    std::memcpy(&fromLe, le, 4);
    std::memcpy(&fromBe, be, 4);
    EXPECT_EQ(fromLe, value);
    EXPECT_EQ(fromBe, value);
}

TEST_F(KvilSessions, GpibInterfaceCalls) {
    INST intf = open("qvib7");
    INST dev = open("qvib7,13");
    int delay = 0;
    EXPECT_EQ(igpibgett1delay(intf, &delay), 0);
    EXPECT_EQ(delay, 600);
    // A requested delay is not kept as given: 1000 reads back as 1200, 100 and 350 as 600, and
    // 2400 and 5000 as 2200.
    struct Case {
        int set, read;
    } cases[] = {{350, 600}, {1000, 1200}, {2400, 2200}, {100, 600}, {5000, 2200}};
    for (const Case& c : cases) {
        EXPECT_EQ(igpibsett1delay(intf, c.set), 0);
        EXPECT_EQ(igpibgett1delay(intf, &delay), 0);
        EXPECT_EQ(delay, c.read) << c.set;
    }
    // Primary addresses end at 30, so 31 cannot receive control.
    EXPECT_EQ(igpibpassctl(intf, 31), 5);
    EXPECT_EQ(igpibpulseifc(intf), 8);
    EXPECT_EQ(igpibppollresp(intf, 1), 8);
    unsigned int pp = 0;
    // On the interface the poll fails with 22, but on a device session it is refused with 8 like
    // the other calls meant for interfaces only.
    EXPECT_EQ(igpibppoll(intf, &pp), 22);
    EXPECT_EQ(igpibppoll(dev, &pp), 8);
    EXPECT_EQ(igpibsendcmd(dev, "\x3F", 1), 8);
    EXPECT_EQ(igpibllo(dev), 8);
    EXPECT_EQ(ixtrig(intf, 5), 5);
    unsigned char stb = 0;
    // The reverse case: these two calls need a device session.
    EXPECT_EQ(ireadstb(intf, &stb), 8);
    EXPECT_EQ(ilocal(intf), 8);
    // Command bytes go in pieces of 40: control passed away (UNL, talk 5, TCT)
    // in one piece makes the next piece fail as the controller is no longer
    // active; bytes later in the same piece still go.
    struct Send {
        // With 41 bytes the pieces are 0 to 39 and 40 alone. TCT at 39 ends the first piece, so
        // the second fails with 10; at 40 it is in the last piece and nothing follows. With 100
        // bytes, 79 ends the second piece and 80 opens the last.
        int length, tct, result;
    } sends[] = {{40, 39, 0}, {41, 39, 10}, {41, 40, 0}, {100, 79, 10}, {100, 80, 0}};
    for (const Send& c : sends) {
        SCOPED_TRACE(c.tct);
        std::string cmds(std::size_t(c.length), '\x5F');
        // tct is the index of the TCT byte, so the sequence starts two bytes before it and may
        // straddle two pieces.
        cmds.replace(std::size_t(c.tct - 2), 3, "\x3F\x45\x09");
        EXPECT_EQ(igpibsendcmd(intf, cmds.data(), c.length), c.result);
        int active = -1;
        EXPECT_EQ(igpibbusstatus(intf, 5, &active), 0);
        // Control is gone in every case, including those that returned 0.
        EXPECT_EQ(active, 0);
        // Interface clear takes control back; it is active from the next ATN release.
        ASSERT_EQ(iclear(intf), 0);
        // Asserts ATN so that the next line can release it. Without this pair the next pass would
        // start with a controller that is not yet active.
        ASSERT_EQ(igpibatnctl(intf, 1), 0);
        ASSERT_EQ(igpibatnctl(intf, 0), 0);
    }
    EXPECT_EQ(igpibsendcmd(intf, "", 0), 0);
    EXPECT_EQ(igpibsendcmd(intf, nullptr, 1), 5);
}

TEST_F(KvilSessions, DeviceLayerReadOfNothing) {
    INST id = open("qvib7,5");
    char buf[1];
    // Starts at 9 so that the 0 below must have been written by the call.
    unsigned long actual = 9;
    int reason = 0;
    EXPECT_EQ(iread(id, buf, 0, &reason, &actual), 0);
    // Reason 1 is the count being reached. A count of 0 is met at once, so the read does not wait
    // although nothing talks at address 5.
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(actual, 0u);
}

// A logical unit names its registry entry: the emulated interface's alone is
// its interface session; the instrument's needs a device address, so "8" alone
// is refused by the driver (its invalid address is an unavailable device).
TEST_F(KvilSessions, LogicalUnitAddresses) {
    struct Case {
        const char* addr;
        int error, sessType, intfType, lu;
    } cases[] = {
        {"7", 0, 1, 1, 7}, {"7,13", 0, 2, 1, 7}, {"8,13", 0, 2, 6, 8}, {"8", 20, 0, 0, 0}, {"9", 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        INST id = open(c.addr);
        ASSERT_EQ(id != 0, c.error == 0);
        if (id == 0) {
            // 9 is in no registry entry and fails with 3, just as an unknown name does.
            EXPECT_EQ(igeterrno(), c.error);
            continue;
        }
        int sessType = 0, intfType = 0, lu = 0;
        EXPECT_EQ(igetsesstype(id, &sessType), 0);
        EXPECT_EQ(igetintftype(id, &intfType), 0);
        EXPECT_EQ(igetlu(id, &lu), 0);
        EXPECT_EQ(sessType, c.sessType);
        EXPECT_EQ(intfType, c.intfType);
        EXPECT_EQ(lu, c.lu);
        close(id);
    }
}

// The companion is the interface session of the owner's logical unit; the
// meter's own instrument has none, as its logical unit alone is no session.
TEST_F(KvilSessions, ACompanionIsClosedThroughItsOwner) {
    struct Case {
        const char* owner;
        int error;
    } cases[] = {{"qvib7,13", 0}, {"7,13", 0}, {"inst0", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        INST dev = open(c.owner);
        ASSERT_NE(dev, 0);
        INST intf = igetintfsess(dev);
        if (c.error != 0) {
            EXPECT_EQ(intf, 0);
            // The same code that opening "8" alone gives.
            EXPECT_EQ(igeterrno(), c.error);
            INST next = iopen("qvib7");  // the failed open left no session behind
            // Ids are handed out in order, so a session left over from the failed open would have
            // taken dev + 1.
            EXPECT_EQ(next, dev + 1);
            EXPECT_EQ(iclose(next), 0);
            close(dev);
            continue;
        }
        ASSERT_NE(intf, 0);
        // Asking again returns the session already made and opens no second one.
        EXPECT_EQ(igetintfsess(dev), intf);
        int type = 0, lu = 0;
        EXPECT_EQ(igetsesstype(intf, &type), 0);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(igetlu(intf, &lu), 0);
        EXPECT_EQ(lu, 7);
        // The companion cannot be closed directly: it is refused with 4 as if it were no session,
        // yet the next call shows it still works.
        EXPECT_EQ(iclose(intf), 4);
        EXPECT_EQ(igetsesstype(intf, &type), 0);  // still open
        // Closing the owner closes the companion too. That is why intf was never added to the
        // fixture's list.
        close(dev);
        EXPECT_EQ(igetsesstype(intf, &type), 4);  // gone with its owner
        EXPECT_EQ(iclose(intf), 4);
    }
    INST intf = open("qvib7");
    EXPECT_EQ(igetintfsess(intf), 0);  // an interface session has no companion
    EXPECT_EQ(igeterrno(), 8);
}

}  // namespace

namespace {

TEST_F(KvilSessions, NotSupportedIsInterfaceNotActiveOnATransferAndDeviceNotActiveWhileAddressing) {
    INST intf = open("qvib7");
    INST dev = open("qvib7,13");
    itimeout(intf, 1000);
    itimeout(dev, 1000);
    char buf[4];
    unsigned long actual = 0;
    int reason = 0;
    EXPECT_EQ(iread(intf, buf, sizeof buf, &reason, &actual), 10);  // the controller is not addressed to listen
    ASSERT_EQ(igpibpassctl(intf, 5), 0);                              // control given away
    // With control at address 5 the interface can no longer address the device, so the code is 20
    // and not the 10 of the read above.
    EXPECT_EQ(iwrite(dev, "X", 1, 1, &actual), 20);
}

}  // namespace

namespace {

TEST_F(KvilSessions, The256thSessionIsRefused) {
    // Eight emulated buses of 32 sessions each hold more than the library's 255.
    std::vector<Drvr_Handle*> more;
    // Seven more instruments, inst1 to inst7, join the fixture's inst0: 8 times 32 makes 256
    // places.
    for (int i = 1; i < 8; ++i) {
        Qzl_Int32 status = -1;
        std::string inst = "inst" + std::to_string(i), bus = "qvib" + std::to_string(10 + i);
        more.push_back(inet_open(inst.c_str(), 100 + i, bus.c_str(), 200 + i, 13, 64, 64, 40, mem, nullptr, nullptr,
                                 &status));
        ASSERT_EQ(status, 0);
    }
    for (int i = 0; i < 255; ++i) {
        // Sessions 0 to 31 go to inst0, 32 to 63 to inst1, and 224 to 254 to inst7. That last one
        // holds only 31, so its server still has a place and the refusal below comes from the
        // library's own limit.
        std::string addr = i < 32 ? "inst0" : "inst" + std::to_string(i / 32);
        ASSERT_NE(open(addr.c_str()), 0) << i;
    }
    EXPECT_EQ(iopen("inst7"), 0);
    EXPECT_EQ(igeterrno(), 9);
    for (INST id : sessions) EXPECT_NE(id, 0);
    while (!sessions.empty()) close(sessions.back());
    // These drivers are not known to the fixture, whose TearDown expects every server slot to be
    // empty, so they are closed here once their sessions are gone.
    for (Drvr_Handle* d : more) inet_close(&d->stream);
}

}  // namespace

namespace {

TEST_F(KvilSessions, LogicalUnitsAndTheirDescriptions) {
    int* list = nullptr;
    ASSERT_EQ(igetlulist(&list), 0);
    std::vector<int> lus;
    // The list ends with -1, which is no logical unit.
    for (int* p = list; *p != -1; ++p) lus.push_back(*p);
    EXPECT_NE(std::find(lus.begin(), lus.end(), 8), lus.end());
    EXPECT_NE(std::find(lus.begin(), lus.end(), 7), lus.end());
    lu_info info = {};
    ASSERT_EQ(igetluinfo(8, &info), 0);
    EXPECT_STREQ(info.symname, "inst0");
    EXPECT_STREQ(info.cardname, "Internal Instrument Driver");
    // The description gives interface type 1 for this unit, although igetintftype reports 6 for a
    // session on it.
    EXPECT_EQ(info.intftype, 1);
    // An unknown unit gives 10 here, while a negative one is refused as a parameter with 5.
    EXPECT_EQ(igetluinfo(99, &info), 10);
    EXPECT_EQ(igetluinfo(-1, &info), 5);
    INST id = open("inst0");
    int type = -1;
    EXPECT_EQ(igetgatewaytype(id, &type), 0);
    EXPECT_EQ(type, 0);
    int spec = 0, impl = 0;
    EXPECT_EQ(idrvrversion(id, &spec, &impl), 0);
    EXPECT_EQ(spec, 13);
    EXPECT_EQ(impl, 2);
}

}  // namespace

namespace {

TEST_F(KvilSessions, NullBuffers) {
    INST id = open("inst0");
    unsigned long actual = 5;
    int reason = 0;
    EXPECT_EQ(iread(id, nullptr, 0, &reason, &actual), 5);  // the driver wants a buffer even for nothing
    // A null buffer is accepted for a write of no bytes but not for one byte.
    EXPECT_EQ(iwrite(id, nullptr, 0, 1, &actual), 0);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(iwrite(id, nullptr, 1, 1, &actual), 5);
    // Neither write left anything in the parser's input, not even an end of message.
    EXPECT_EQ(s()->vectors->status(s(), io(Ios_INBUFF_COUNT)), 0);
}

TEST_F(KvilSessions, AnInstrumentTransactionSendsTheQueryAndReadsItsAnswer) {
    INST id = open("inst0");
    itimeout(id, 1000);
    char resp[32] = {};
    // The answer is taken as soon as it is there (the parser here never waits for input).
    Icmd_Instr_Transact_Data t = {"*IDN?\n", 6, 0, 1, resp, sizeof resp, 0, '\n', 0, 1, 0};
    // The transaction writes and then waits for the answer, so it needs its own task while this
    // one plays the parser.
    KvilTask task;
    int result = -1;
    task.fn = [&] { result = icmd(id, 0x1001, sizeof t, 1, &t); };
    task.start();
    kernelRunUntilIdle();
    ASSERT_EQ(readInput(6), "*IDN?\n");
    answer("ID,1");
    kernelRunUntilIdle();
    ASSERT_TRUE(task.done);
    EXPECT_EQ(result, 0);
    // The counts and the reason come back in the same structure. The response count of 5 covers
    // "ID,1" and its newline, and it sets the length because the buffer is larger than the answer.
    EXPECT_EQ(std::string(resp, std::size_t(t.respBufActualCnt)), "ID,1\n");
    EXPECT_EQ(t.cmdBufActualCnt, 6);
    EXPECT_EQ(t.respTermReason, 2 | 4);
}

}  // namespace
