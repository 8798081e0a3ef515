// The learn block: *LRN? and SYSTem:SET.
#include <string>

#include "src/scpi/learn.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

class Learn : public Connection {
protected:
    // The data bytes of the answer ":SYST:SET #<n><count><data>".
    static std::string blockData(const std::string& answer) {
        // For "#3250" followed by data, digits is 3, count is 250 and the data starts five
        // characters after the '#'. An answer without a '#' or with another header gives an empty
        // string.
        size_t at = answer.find('#');
        if (at == std::string::npos || answer.substr(0, at) != ":SYST:SET ") return {};
        size_t digits = size_t(answer[at + 1] - '0');
        size_t count = std::stoul(answer.substr(at + 2, digits));
        return answer.substr(at + 2 + digits, count);
    }
    // The inverse of blockData: 250 bytes become "#3250" and the data. The count is always
    // computed from the data, so even a block of the wrong size has a consistent header.
    static std::string block(const std::string& data) {
        std::string count = std::to_string(data.size());
        return "#" + std::to_string(count.size()) + count + data;
    }
    void setTrigSource(Qzl_GenericEnum v) { is->safeWrite(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM); }
    Qzl_GenericEnum trigSource() {
        Qzl_GenericEnum v = -1;
        is->safeRead(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM);
        return v;
    }
};

TEST_F(Learn, BlockSentBackRestoresTheState) {
    setTrigSource(4);
    std::string data = blockData(askRaw("*LRN?"));
    ASSERT_EQ(data.size(), lrn_calculateBufferSize());
    EXPECT_EQ(blockData(askRaw("*LRN?")).size(), data.size());  // fixed for the firmware
    // Moves the source away from the saved 4, so that finding 4 again proves the block was
    // applied.
    setTrigSource(2);
    sendBytes("SYST:SET " + block(data));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(trigSource(), 4);
}

TEST_F(Learn, RecallKeepsTheGpibAddress) {
    std::string data = blockData(askRaw("*LRN?"));
    Qzl_Int32 address = 7;
    // Written after the block was taken, so a recall that included the address would replace the 7
    // with the older one.
    is->safeWrite(is, IST_qvibAddress, &address, 0, QZL_TYPE_I32);
    sendBytes("SYST:SET " + block(data));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(readI32(IST_qvibAddress), 7);
}

TEST_F(Learn, BlockOfWrongSizeIsRefusedAndChangesNothing) {
    std::string data = blockData(askRaw("*LRN?"));
    setTrigSource(3);
    // One block is a byte short and the other a byte long, so the size has to match exactly in
    // both directions.
    for (const std::string& bad : {data.substr(0, data.size() - 1), data + "x"}) {
        sendBytes("SYST:SET " + block(bad));
        std::vector<QueueEntry> q = queue(qzlManager->GetGlobalHrScpiHandle());
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].number, -161);
        EXPECT_NE(q[0].text.find(" expected len = " + std::to_string(data.size())), std::string::npos) << q[0].text;
        EXPECT_EQ(trigSource(), 3);
    }
}

TEST_F(Learn, BlockOfAnotherFirmwareOrCorruptIsRefused) {
    std::string data = blockData(askRaw("*LRN?"));
    setTrigSource(3);
    std::string foreign = data;
    // Flipping one bit keeps the length, so the size check passes and the version check has to
    // refuse the block.
    foreign[5] ^= 0x01;  // inside the version text
    sendBytes("SYST:SET " + block(foreign));
    std::vector<QueueEntry> q = queue(qzlManager->GetGlobalHrScpiHandle());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -161);
    EXPECT_NE(q[0].text.find("saved state version is not supported"), std::string::npos);

    std::string corrupt = data;
    corrupt[corrupt.size() / 2] ^= 0x01;  // the checksum no longer holds
    sendBytes("SYST:SET " + block(corrupt));
    // Only some error is required here, not a certain number. What matters is that the source
    // stays 3.
    EXPECT_FALSE(queue(qzlManager->GetGlobalHrScpiHandle()).empty());
    EXPECT_EQ(trigSource(), 3);
}

}  // namespace
