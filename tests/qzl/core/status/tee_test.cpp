// Reporter tee: fan-out to members, results, places.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/mcat.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/tee.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// A member that records what reaches it and answers with a chosen flag.
struct FakeReporter : HrHandle {
    std::vector<std::string> heard;
    // The tests write no code 0, so a reporter left at this default answers false to everything
    // they send.
    Qzl_Happening failOn = 0;  // returns true for this code

    static FakeReporter* of(HrHandle* hr) { return static_cast<FakeReporter*>(hr); }
    static Qzl_Boolean write(HrHandle* hr, Qzl_Happening hap) {
        of(hr)->heard.push_back(std::to_string(hap));
        return hap == of(hr)->failOn;
    }
    static Qzl_Boolean vWrite(HrHandle* hr, Qzl_Happening hap, const char* format, va_list args) {
        char text[64];
        // Formats into 64 bytes, so a longer text would be recorded cut to 63 characters.
        std::vsnprintf(text, sizeof text, format, args);
        of(hr)->heard.push_back(std::to_string(hap) + ":" + text);
        return hap == of(hr)->failOn;
    }
    static Qzl_Boolean vWriteMcat(HrHandle* hr, Qzl_Happening hap, Mcat_Message, va_list args) {
        // Takes one int from the arguments without looking at the message, so a caller must pass
        // an int first. Each member has to be given the list from its start, or the second one
        // would not read 42.
        of(hr)->heard.push_back(std::to_string(hap) + ":mcat " + std::to_string(va_arg(args, int)));
        return hap == of(hr)->failOn;
    }
    FakeReporter() : HrHandle{} {
        // The qualified name is needed because the static write of this struct hides the function
        // pointer of the same name in HrHandle.
        HrHandle::write = write;
        writeString = hr_writeString;
        vWriteString = vWrite;
        writeMcatString = hr_writeMcatString;
        vWriteMcatString = vWriteMcat;
    }
};

class Tee : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
    }
    // The manager closes before the kernel shuts down. Unlike the status fixture, this one keeps
    // no list of handles, so each test closes its own before it ends.
    void TearDown() override {
        mgr->close(mgr);
        kernelShutdown();
    }
    MemoryHandle mgr = nullptr;
};

TEST_F(Tee, EveryMemberHearsEveryWriteInPlaceOrder) {
    // Three places with the middle one left empty, so every write has to step over a gap to reach
    // the second member.
    Hr_TeeHandle* tee = hr_openTee(mgr, 3);
    ASSERT_NE(tee, nullptr);
    EXPECT_EQ(tee->getRev(tee), 405);
    FakeReporter a, b;
    // False means success here, as it does for the writes: true is the failure flag.
    EXPECT_FALSE(tee->registerHapRep(tee, 0, &a));
    EXPECT_FALSE(tee->registerHapRep(tee, 2, &b));

    EXPECT_FALSE(tee->write(tee, 5));
    EXPECT_FALSE(tee->writeString(tee, 6, "%s-%d", "x", 7));  // each member formats its own copy
    EXPECT_FALSE(tee->writeMcatString(tee, 8, nullptr, 42));
    const std::vector<std::string> expected = {"5", "6:x-7", "8:mcat 42"};
    EXPECT_EQ(a.heard, expected);
    EXPECT_EQ(b.heard, expected);
    tee->close(tee);
}

TEST_F(Tee, OneMemberFailingMakesTheResultTrueButOthersStillHear) {
    Hr_TeeHandle* tee = hr_openTee(mgr, 2);
    FakeReporter a, b;
    // The failing member is in place 0, ahead of the other, so b can hear code 9 only if the tee
    // goes on after a failure and keeps the flag.
    a.failOn = 9;
    tee->registerHapRep(tee, 0, &a);
    tee->registerHapRep(tee, 1, &b);
    EXPECT_TRUE(tee->write(tee, 9));
    EXPECT_TRUE(tee->writeString(tee, 9, "t"));
    EXPECT_FALSE(tee->write(tee, 10));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"9", "9:t", "10"}));
    // emptying a place
    EXPECT_FALSE(tee->registerHapRep(tee, 0, nullptr));
    // With the failing member gone the same code gives false, so the result comes from the members
    // now in place and not from an earlier write.
    EXPECT_FALSE(tee->write(tee, 9));
    tee->close(tee);
}

TEST_F(Tee, PlacesAndSizes) {
    EXPECT_EQ(hr_openTee(mgr, -1), nullptr);
    Hr_TeeHandle* none = hr_openTee(mgr, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->write(none, 5));  // no occupied place: nothing done, false
    FakeReporter a;
    // A tee of size 0 can be opened, but it has no place to register in, not even place 0.
    EXPECT_TRUE(none->registerHapRep(none, 0, &a));
    none->close(none);

    Hr_TeeHandle* tee = hr_openTee(mgr, 2);
    // For size 2 the valid places are 0 and 1, so this is the first one past the end.
    EXPECT_TRUE(tee->registerHapRep(tee, 2, &a));
    EXPECT_TRUE(tee->registerHapRep(tee, -1, &a));
    EXPECT_TRUE(tee->registerHapRep(nullptr, 0, &a));
    EXPECT_EQ(tee->_mOdUlEsPaRe9_(tee), hap_systemError);
    tee->close(tee);
}

TEST_F(Tee, TeesNestAndFeedStatusReporters) {
    Hr_TeeHandle* main = hr_openTee(mgr, 2);
    Hr_TeeHandle* inner = hr_openTee(mgr, 2);
    HrScpiHandle* one = shr_open(mgr, inst_shr);
    HrScpiHandle* two = shr_open(mgr, inst_shr);
    inner->registerHapRep(inner, 0, one);
    inner->registerHapRep(inner, 1, two);
    // Each write goes from main through inner to both reporters. A tee can be a member because it
    // is itself a reporter handle.
    main->registerHapRep(main, 0, inner);

    const std::string longText(141, 'z');
    EXPECT_FALSE(main->writeString(main, hap_argOutOfRange, "%s %d", "v", 1));
    // One character over the table's limit of 140. Both reporters refuse it, and their true has to
    // come up through two tees.
    EXPECT_TRUE(main->writeString(main, hap_argOutOfRange, "%s", longText.c_str()));  // members say true
    for (HrScpiHandle* h : {one, two}) {
        char text[64];
        Qzl_Int16 n = 0;
        h->readString(h, sizeof text, &n, text);
        // Two entries are queued. The first was stored as "v 1" but now reads without that text,
        // and the second still has its error number, -222.
        EXPECT_STREQ(text, "Data out of range");  // the long text dropped the stored ones
        h->readString(h, sizeof text, &n, text);
        EXPECT_EQ(n, -222);
    }
    // Closed from the outside in, each by its own call: closing a tee leaves its members open.
    main->close(main);
    inner->close(inner);
    one->close(one);
    two->close(two);
}

}  // namespace
