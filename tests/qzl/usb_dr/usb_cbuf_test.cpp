// The byte rings: fill options, wrapping, lists, positioned access, purge.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/kernel.h"
#include "qzl/usb_dr/usb_cbuf.h"

namespace {

int refills = 0;
void countRefill(void*, CBUF*) { ++refills; }

class UsbCbufTest : public ::testing::Test {
protected:
    void SetUp() override {
        refills = 0;
        ring_ = cbuf_init(nullptr, 8192, countRefill, nullptr);
        ASSERT_NE(ring_, nullptr);
        data_.resize(9000);
        std::iota(data_.begin(), data_.end(), uint8_t(1));
    }
    void TearDown() override {
        std::free(ring_->inputBufferAllocated);
        std::free(ring_);
    }
    uint32_t fill(uint32_t n, CbufFillOption o, USBDR_STATUS* st = nullptr, SG_LIST* sg = nullptr) {
        uint32_t got = 0;
        USBDR_STATUS s = cbuf_fill(ring_, data_.data(), n, o, &got, sg);
        if (st) *st = s;
        return got;
    }
    uint32_t drain(uint32_t n) {
        std::vector<uint8_t> out(n);
        uint32_t got = 0;
        EXPECT_EQ(cbuf_drain(ring_, out.data(), int32_t(n), &got), UsbdrStatusSuccess);
        return got;
    }
    CBUF* ring_ = nullptr;
    std::vector<uint8_t> data_;
};

TEST_F(UsbCbufTest, DataAreaIsAlignedAndFillOptionsDecideWhatIsTaken) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring_->inputBuffer) % 32, 0u);
    struct Case {
        uint32_t stored;   // bytes in the ring before the fill
        uint32_t len;
        CbufFillOption option;
        uint32_t taken;
        USBDR_STATUS status;
    };
    const Case cases[] = {
        {8192, 1, CbufFillPartial, 0, UsbdrStatusFailed},
        {8187, 10, CbufFillPartialWordAligned, 4, UsbdrStatusSuccess},
        {8187, 10, CbufFillAllWordAligned, 0, UsbdrStatusFailed},
        {8187, 10, CbufFillPartial, 5, UsbdrStatusSuccess},
        {8187, 5, CbufFillAll, 5, UsbdrStatusSuccess},
        {0, 0, CbufFillAll, 0, UsbdrStatusSuccess},
    };
    for (const Case& c : cases) {
        cbuf_reset(ring_);
        ASSERT_EQ(fill(c.stored, CbufFillAll), c.stored);
        USBDR_STATUS st = UsbdrStatusSuccess;
        EXPECT_EQ(fill(c.len, c.option, &st), c.taken) << c.stored << "+" << c.len;
        EXPECT_EQ(st, c.status) << c.stored << "+" << c.len;
        EXPECT_EQ(ring_->nBytesInBuffer, c.stored + c.taken);
    }
}

TEST_F(UsbCbufTest, WrappingFillRecordsTwoPiecesAndDrainsInOrder) {
    ASSERT_EQ(fill(8000, CbufFillAll), 8000u);
    ASSERT_EQ(drain(8000), 8000u);
    SG_LIST sg{};
    ASSERT_EQ(fill(500, CbufFillAll, nullptr, &sg), 500u);
    ASSERT_EQ(sg.nElements, 2u);
    EXPECT_EQ(sg.item[0].addr, ring_->inputBuffer + 8000);
    EXPECT_EQ(sg.item[0].length, 192u);
    EXPECT_EQ(sg.item[1].addr, ring_->inputBuffer);
    EXPECT_EQ(sg.item[1].length, 308u);
    EXPECT_EQ(sg.nTotalLength, 500u);
    std::vector<uint8_t> out(500);
    uint32_t got = 0;
    cbuf_drain(ring_, out.data(), 500, &got);
    EXPECT_EQ(got, 500u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data_.begin()));
}

TEST_F(UsbCbufTest, EmptyDrainRunsRefillAndOddFillRealigns) {
    EXPECT_EQ(drain(10), 0u);
    EXPECT_EQ(refills, 1);
    ASSERT_EQ(fill(7, CbufFillAll), 7u);
    ASSERT_EQ(drain(7), 7u);
    EXPECT_EQ(ring_->inputFillPosition, 7u);
    ASSERT_EQ(fill(4, CbufFillAll), 4u);
    EXPECT_EQ(ring_->inputGetPosition, 0u);
    EXPECT_EQ(ring_->inputFillPosition, 4u);
}

TEST_F(UsbCbufTest, PositionedAccessOnlyInsideTheStoredBytes) {
    ASSERT_EQ(fill(8000, CbufFillAll), 8000u);
    ASSERT_EQ(drain(7900), 7900u);
    ASSERT_EQ(fill(300, CbufFillAll), 300u);   // stored: 7900..8191 and 0..107
    struct Case {
        uint32_t pos, len;
        USBDR_STATUS status;
    };
    const Case cases[] = {
        {7900, 400, UsbdrStatusSuccess}, {8100, 100, UsbdrStatusSuccess}, {0, 108, UsbdrStatusSuccess},
        {0, 109, UsbdrStatusFailed},     {200, 4, UsbdrStatusFailed},     {7000, 4, UsbdrStatusFailed},
        {8192, 1, UsbdrStatusFailed},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.len, 0);
        uint32_t got = 0;
        uint32_t before = ring_->nBytesInBuffer;
        EXPECT_EQ(cbuf_read(ring_, out.data(), c.pos, c.len, &got), c.status) << c.pos << "+" << c.len;
        EXPECT_EQ(ring_->nBytesInBuffer, before);
        if (c.status == UsbdrStatusSuccess) {
            EXPECT_EQ(got, c.len);
        }
    }
    const uint8_t mark[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    uint32_t got = 0;
    ASSERT_EQ(cbuf_write(ring_, mark, 8190, 4, &got), UsbdrStatusSuccess);
    EXPECT_EQ(ring_->inputBuffer[8191], 0xBB);
    EXPECT_EQ(ring_->inputBuffer[0], 0xCC);
    cbuf_purge(ring_, 100000);
    EXPECT_EQ(ring_->nBytesInBuffer, 0u);
    EXPECT_EQ(ring_->inputGetPosition, ring_->inputFillPosition);
}

}  // namespace
