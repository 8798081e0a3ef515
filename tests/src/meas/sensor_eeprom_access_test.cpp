// A sensor's EEPROM on channel A's sensor bus, through the path's cached
// reader: page transfers and the end of the chip, the record's whole read
// with its status and display bracket for every family, a sensor change
// during the read, the block rewrite and the destructive chip test.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/motherboard.h"
#include "platform/motherboard_parts.h"
#include "platform/sensor_eeprom.h"
#include "platform/sensor_image.h"
#include "qzl/core/int64.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_haps.h"
#include "tests/src/meas/channel_fixture.h"
#include "tests/src/meas/sensor_data_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

// The happenings written to the SCPI reporter, in order.
std::vector<Qzl_Happening>& happenings() {
    // The list lives as long as the process, so SetUp empties it before each test.
    static std::vector<Qzl_Happening> h;
    return h;
}
// Stands in for the handle's write function. It ignores the handle and returns 0 every time, so
// the code under test sees the same answer for every happening.
Qzl_Boolean recordHappening(HrHandle*, Qzl_Happening hap) {
    happenings().push_back(hap);
    return 0;
}

// Redirects the global SCPI reporter into in-memory lists, so that a test can check which
// conditions and error texts a sensor read produced and in what order.
class SensorEepromAccessTest : public ChannelFixture {
protected:
    // The base set-up comes first because s() goes through ab[0]. The sensor starts as NOT_KNOWN,
    // so a test that needs a family must set it or read it from the chip.
    void SetUp() override {
        ChannelFixture::SetUp();
        shr_ = std::make_unique<HrScpiHandle>();
        shr_->writeString = ReportedTexts::write;
        shr_->write = recordHappening;
        hrScpiHandle = shr_.get();
        ReportedTexts::texts().clear();
        happenings().clear();
        s()->setType(s(), T_SERIES, NOT_KNOWN, STD);
    }
    // The head is unplugged and the global handle cleared while heads_ and shr_ still exist: both
    // are handed out as raw pointers and are destroyed with the fixture, after this runs.
    void TearDown() override {
        motherboardPlug(MB_CHANNEL_A, nullptr);
        hrScpiHandle = nullptr;
        ChannelFixture::TearDown();
    }
    struct sensor* s() { return ab[0]->sensor; }
    // The reader belongs to the channel's path, not to the test, so its cached pages stay until
    // InitSensorEpromReader is called.
    SensorEpromReader& reader() { return ab[0]->path->reader; }

    // A head made from `d` with a fresh file holding `image` (the
    // description's own when empty), plugged into channel A.
    SimEepromHead& plug(const SensorDescription& d, const std::vector<uint8_t>& image = {}) {
        // The file is named after the model alone. A file left by an earlier plug of that model is
        // removed first, so no earlier contents carry over.
        const std::string path = hostStatePath("sensor_access_" + d.model + ".bin");
        std::remove(path.c_str());
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the head below is made from the same path.
        if (!image.empty()) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        motherboardPlug(MB_CHANNEL_A, nullptr);
        // The vector holds pointers, so a returned reference stays valid when a later plug makes
        // the vector grow.
        heads_.push_back(std::make_unique<SimEepromHead>(d, path));
        motherboardPlug(MB_CHANNEL_A, heads_.back().get());
        return *heads_.back();
    }
    // Page reads of the sensor's 24LC64 since the last call.
    static int pageReads() {
        int n = 0;
        // Bit 0 of an I2C address byte marks a read, so address writes to the chip and traffic to
        // other devices are not counted.
        for (const I2cTransfer& t : motherboardI2c(MB_CHANNEL_A).transfers)
            n += t.addr == (MbI2cEngine::kSensorEepromAddr | 1);
        // Clears the whole record of the bus, latch writes included. A test that needs those must
        // look at them before calling this.
        motherboardClearI2c(MB_CHANNEL_A);
        return n;
    }
    // For tests that use the reader without readEeprom. InitEeprom ties the record to the reader's
    // io first, then the reader is reset with an empty cache.
    void bindReader() {
        InitEeprom(&s()->eeprom, &s()->eepromLink, reader().io());
        reader().InitSensorEpromReader(&s()->eeprom);
    }
    // Probes without waiting and gives the semaphore back at once, so the check itself leaves it
    // as found.
    bool lockFree() {
        if (semTake(channelSensorReadSemaphore, NO_WAIT) != OK) return false;
        semGive(channelSensorReadSemaphore);
        return true;
    }

    std::vector<std::unique_ptr<SimEepromHead>> heads_;

private:
    std::unique_ptr<HrScpiHandle> shr_;
};

// The 8192-byte chip is cached as two pages of 4096. A request costs a transfer only for a page
// not fetched yet, and one that runs past the end fails.
TEST_F(SensorEepromAccessTest, TheReaderFetchesWholePagesAndStopsAtTheEnd) {
    const SensorDescription d = simKestoSensor();
    const std::vector<uint8_t> image = sensorImageWrite(d);
    plug(d);
    bindReader();
    // Discards whatever plugging and binding put on the bus, so that the next count covers the
    // first read alone.
    pageReads();
    uint8_t b[200] = {};
    EXPECT_TRUE(reader().ReadEepromData(0, b, 4));
    EXPECT_EQ(pageReads(), 1);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), std::vector<uint8_t>(image.begin(), image.begin() + 4));
    // 4000 + 96 = 4096 ends exactly on the page boundary. Four bytes more, in the next request,
    // reach 4099 and need page 1.
    EXPECT_TRUE(reader().ReadEepromData(4000, b, 96));
    EXPECT_EQ(pageReads(), 0) << "bytes of page 0 come from the cache";
    EXPECT_TRUE(reader().ReadEepromData(4000, b, 100));
    EXPECT_EQ(pageReads(), 1) << "page 1 fetched";
    EXPECT_EQ(b[99], image[4099]);
    EXPECT_TRUE(reader().ReadEepromData(4200, b, 4));
    EXPECT_TRUE(reader().ReadEepromData(8191, b, 1));
    EXPECT_EQ(pageReads(), 0);
    EXPECT_FALSE(reader().ReadEepromData(8192, b, 1));
    // Starts inside the chip but would end at 8200, so the request is refused although its first
    // 192 bytes are cached.
    EXPECT_FALSE(reader().ReadEepromData(8000, b, 200));
    EXPECT_EQ(reader().current_bytes_read, 8192);

    reader().InitSensorEpromReader(&s()->eeprom);
    EXPECT_TRUE(reader().ReadEepromData(0, b, 4));
    EXPECT_EQ(pageReads(), 1) << "a reset reader reads the chip again";

    // Nobody answers: the first page fails and nothing is cached.
    motherboardPlug(MB_CHANNEL_A, nullptr);
    // The reset is needed here: with page 0 still cached the read would succeed without a head.
    reader().InitSensorEpromReader(&s()->eeprom);
    EXPECT_FALSE(reader().ReadEepromData(0, b, 4));
    EXPECT_EQ(reader().current_bytes_read, 0);
}

TEST_F(SensorEepromAccessTest, EveryFamilysImageIsReadIntoTheRecord) {
    struct Case {
        const char* name;
        SensorDescription d;
    } cases[] = {{"Kesto", simKestoSensor()},        {"Virna", simVirnaSensor()},
                 {"Solban STD", simSolbanSensor(false)}, {"Solban CFT", simSolbanSensor(true)},
                 {"Wexel", simWexelSensor()},        {"Dorrit", simDorritSensor()}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        plug(c.d);
        // Emptied after the plug, so that the happenings and the call trace compared below come
        // from this family's read alone.
        happenings().clear();
        callTrace_take();
        // Each family carries only its own block types; the others are
        // absent, which the read answers with 1.
        EXPECT_EQ(s()->readEeprom(s()), 1);
        EXPECT_EQ(happenings(), (std::vector<Qzl_Happening>{HAP_STAT_OPER_SENS_SUMM_ONE_COND_SET,
                                                             HAP_STAT_OPER_SENS_SUMM_ONE_COND_CLR}));
        const std::vector<std::string> t = callTrace_take();
        const long shown = at(t, "setCondition 18 0"), cleared = at(t, "clearCondition 18 0");
        EXPECT_GE(shown, 0);
        // A missing clear fails here too, because an absent call has a negative place in the
        // trace.
        EXPECT_GT(cleared, shown);
        EXPECT_TRUE(lockFree());
        EXPECT_TRUE(ReportedTexts::texts().empty());
        EXPECT_EQ(s()->type.eeprom_format, c.d.format);
        EXPECT_EQ(std::string(s()->eepromRamImage.header.modelNumber), c.d.model);
        // Checks just the blocks that this image carries; the absent ones are what makes the read
        // answer 1.
        for (const SimBlock& b : sensorImageBlocks(c.d)) EXPECT_EQ(s()->eeprom.rgBlockType[b.type].status, 6) << int(b.type);
        if (c.d.format <= 3) {
            // The last point of the top segment is the full scale of an unsigned 32-bit entry,
            // 2^32 - 1.
            EXPECT_EQ(s()->eepromRamImage.formatDependent.format123.V2P_table.V2P[4][64], 4294967295u);
        }
    }
}

TEST_F(SensorEepromAccessTest, KestoTablesThroughTheRecordMatchTheIndependentComputation) {
    const std::vector<uint8_t> image = sensorImageWrite(simKestoSensor());
    auto ref = reference(image, "");
    // Stops the test here, since the lookups below take element 0 of rows that would be empty.
    ASSERT_FALSE(ref.empty()) << "the reference did not run";
    plug(simKestoSensor());
    ASSERT_EQ(s()->readEeprom(s()), 1);
    const Format123EepromRamImage_t& f = s()->eepromRamImage.formatDependent.format123;
    const V2P_TABLE_t& t = f.V2P_table;
    EXPECT_DOUBLE_EQ(t.gain_ratio, std::stod(ref["gain"][0]));
    // The record keeps an integer gain ratio beside the table's floating-point one, and each has
    // its own reference value.
    EXPECT_EQ(s()->gain_ratio, std::stoi(ref["gainint"][0]));
    // at() throws on a row shorter than 65 points instead of reading past its end.
    for (int seg = 0; seg < 5; ++seg)
        for (int k = 0; k < 65; ++k) EXPECT_EQ(t.V2P[seg][k], std::stoul(ref["v2p " + std::to_string(seg)].at(k)));
    // The reference gives the switch point in 1/256 dB, so the dBm value is scaled up: -14 dBm
    // would be -3584.
    EXPECT_EQ(f.switch_point_dbm * 256, std::stod(ref["switch"][0]));
    EXPECT_NEAR(double(qzl_i64(f.switch_point_lower_range)), std::stod(ref["switchlevels"][0]), 2.0);
    EXPECT_NEAR(double(qzl_i64(f.switch_point_upper_range)), std::stod(ref["switchlevels"][1]), 2.0);
    // Element 0 holds the upper range, element 1 the lower.
    for (int k = 0; k < 2; ++k) {
        const auto& rs = ref["rangestart " + std::to_string(k)];
        EXPECT_EQ(t.range_start_P[k], std::stoul(rs.at(0))) << k;
        EXPECT_EQ(t.range_start_P_significant_bits[k], std::stoi(rs.at(1))) << k;
        EXPECT_NEAR(double(qzl_i64(t.range_start_V[k])), std::stod(rs.at(2)), 2.0) << k;
    }
    // Above the table's last entry the lookup answers the top of segment 4.
    EXPECT_EQ(qzl_i64(s()->reverseV2P(s(), 30.0)), std::stoll(ref["reverse30"][0]));
}

TEST_F(SensorEepromAccessTest, ASensorChangeDuringTheReadEndsItWithTwo) {
    plug(simVirnaSensor());
    // Sent to the test's own task before the read starts, so the event is already pending when the
    // read looks for it.
    eventSend(taskIdSelf(), SENSOR_CHANGE_EVENT);
    EXPECT_EQ(s()->readEeprom(s()), 2);
    uint32_t got = 0;
    // The read must leave the event pending for its real receiver. Receiving it here also removes
    // it, so it does not reach a later test.
    eventReceive(SENSOR_CHANGE_EVENT, EVENTS_WAIT_ANY, NO_WAIT, &got);
    EXPECT_EQ(got, uint32_t(SENSOR_CHANGE_EVENT));
    // The display condition is cleared on the aborted path as well as after a complete read.
    EXPECT_EQ(happenings().back(), HAP_STAT_OPER_SENS_SUMM_ONE_COND_CLR);
    EXPECT_TRUE(lockFree());
    EXPECT_TRUE(ReportedTexts::texts().empty()) << "a sensor change is not reported";
}

TEST_F(SensorEepromAccessTest, ABlockRewriteGoesToTheChipWithItsChecksum) {
    const SensorDescription d = simVirnaSensor();
    SimEepromHead& head = plug(d);
    ASSERT_EQ(s()->readEeprom(s()), 1);
    SimDirEntry misc{}, lin{};
    // The directory gives the address, length and checksum place of the two blocks used below:
    // type 5 is rewritten, type 1 is offered with a bad content.
    for (const SimDirEntry& e : sensorImageDirectory(sensorImageWrite(d))) {
        if (e.type == 5) misc = e;
        if (e.type == 1) lin = e;
    }
    std::vector<uint8_t> content = blockOf(sensorImageBlocks(d), 5, misc.format);
    content.resize(content.size() - 3);   // shorter: padded with zeros
    content[1] = 0x5A;
    s()->setType(s(), T_SERIES, VIRNA, STD);   // what the family's initialisation sets
    // Drops the traffic of the read, so that the latch bytes collected below belong to the
    // rewrite.
    motherboardClearI2c(MB_CHANNEL_A);
    EXPECT_EQ(WriteEepromBlock(&s()->eeprom, 5, misc.format, content.data(), uint16_t(content.size())), EEPROM_WRITE_OK);
    // The checksum is the sum of the block's bytes modulo 256, so a sum of 0x1A5 would be stored
    // as 0xA5. The zero padding adds nothing to it.
    unsigned sum = 0;
    for (int i = 0; i < misc.cbData; ++i) {
        const uint8_t want = i < int(content.size()) ? content[i] : 0;
        EXPECT_EQ(head.eeprom()[misc.address + i], want) << i;
        sum += want;
    }
    EXPECT_EQ(head.eeprom()[misc.checksumAddr], uint8_t(sum));
    // A rewrite must refresh the parsed record too, not just the chip; byte 1 of this block is the
    // high chop voltage.
    EXPECT_EQ(s()->eepromRamImage.misc.chopVoltageHigh, 0x5A);
    // Every byte, the checksum included, is bracketed by the head's write
    // enable: the latch's bit 4 cleared before it and set again after it.
    std::vector<int> latch;
    for (const I2cTransfer& x : motherboardI2c(MB_CHANNEL_A).transfers)
        if ((x.addr == 0x40 || x.addr == 0x70) && x.data.size() == 1) latch.push_back(x.data[0]);
    // Two latch writes for each data byte and two for the checksum: a block of 30 bytes would give
    // 62.
    ASSERT_EQ(latch.size(), size_t(2 * (misc.cbData + 1)));
    for (size_t i = 0; i < latch.size(); ++i) EXPECT_EQ(latch[i] & 0x10, i % 2 == 0 ? 0 : 0x10) << i;

    // A linearity block of three ranges is refused: the chip is not touched.
    motherboardClearI2c(MB_CHANNEL_A);
    // Taken after the rewrite above, so the comparison expects that rewrite to stay in place.
    const std::vector<uint8_t> before(head.eeprom(), head.eeprom() + SENSOR_EEPROM_SIZE);
    std::vector<uint8_t> bad = blockOf(sensorImageBlocks(d), 1, lin.format);
    bad[0] = 3;
    EXPECT_EQ(WriteEepromBlock(&s()->eeprom, 1, lin.format, bad.data(), uint16_t(bad.size())), EEPROM_WRITE_REFUSED);
    EXPECT_EQ(std::vector<uint8_t>(head.eeprom(), head.eeprom() + SENSOR_EEPROM_SIZE), before);
    EXPECT_TRUE(motherboardI2c(MB_CHANNEL_A).transfers.empty()) << "nothing goes over the sensor bus";
}

TEST_F(SensorEepromAccessTest, TheChipTestFindsAStuckByteAndRestoresTheRest) {
    const SensorDescription d = simKestoSensor();
    SimEepromHead& head = plug(d);
    const std::vector<uint8_t> before(head.eeprom(), head.eeprom() + SENSOR_EEPROM_SIZE);
    // Both channel tasks must exist, because the end of the test checks that neither is left
    // suspended.
    startTask(0);
    startTask(1);
    std::string log;
    bool passed = true;
    {
        // The messages counted below are logged at info level. The old threshold returns when this
        // block ends.
        ScopedGlobal info(v1printfLogThresholdLevel, logLevelInfo);
        OutputCapture out;
        head.chip().setStuckByte(3010);
        passed = sensor_testEeprom(s());
        // Copied out while the capture is still alive, for use after the block.
        log = out.log();
    }
    EXPECT_FALSE(passed);
    // Counts occurrences by searching again from one character after each match.
    auto count = [&log](const std::string& what) {
        int n = 0;
        for (size_t p = 0; (p = log.find(what, p)) != std::string::npos; ++p) ++n;
        return n;
    };
    EXPECT_EQ(count("******FAIL********"), 1);
    // 3010 is 0x0bc2 (11 x 256 + 194), and 255 - 10 = 245 is 0xf5.
    EXPECT_EQ(count("Address: 0x0bc2    Expected: 0xf5"), 1) << log;   // 3010 holds 255 - 10
    EXPECT_EQ(count("Starting test"), 2) << "the second window is tested";
    EXPECT_EQ(count("Restoring contents"), 2);
    EXPECT_EQ(count("RESTORE FAILED"), 0);
    EXPECT_EQ(count("EEPROM TEST PASSED"), 0);
    EXPECT_EQ(std::vector<uint8_t>(head.eeprom(), head.eeprom() + SENSOR_EEPROM_SIZE), before);
    // A task left suspended by a failed test would stop its channel from measuring.
    for (int c = 0; c < 2; ++c) EXPECT_FALSE(taskIsSuspended(ab[c]->pid)) << c;

    // Takes the fault away, so the same head must now pass, again with its contents kept.
    head.chip().setStuckByte(-1);
    EXPECT_TRUE(sensor_testEeprom(s()));
    EXPECT_EQ(std::vector<uint8_t>(head.eeprom(), head.eeprom() + SENSOR_EEPROM_SIZE), before);
}

}  // namespace

// Keys pressed while the sensor is read are not acted on: the keyboard is
// off before the first page read and back, emptied, after the last one.
namespace {
// Global because the keyboard's callbacks are plain function pointers, and a lambda that captures
// cannot become one.
std::vector<std::string> keyCalls;
void keyCall(const char* what) {
    // An empty bus record means that no transfer has happened yet; "after" means that at least one
    // has.
    keyCalls.push_back(std::string(what) + (motherboardI2c(MB_CHANNEL_A).transfers.empty() ? " before" : " after"));
}
}  // namespace

TEST_F(SensorEepromAccessTest, TheKeyboardIsOffWhileTheSensorIsRead) {
    keyCalls.clear();
    fp_Keyboard keys{[](fp_Keyboard*) { keyCall("clearFifo"); }, [](fp_Keyboard*) { keyCall("enable"); },
                     [](fp_Keyboard*) { keyCall("enablePreset"); }, [](fp_Keyboard*) { keyCall("disable"); },
                     [](fp_Keyboard*) { keyCall("disablePreset"); }, nullptr};
    DisplayInst_t screen{};
    screen.keyboard = &keys;
    // Declared after the screen and the keys, so the old display pointer is back before those
    // locals go away.
    ScopedGlobal shown(display, &screen);
    plug(simKestoSensor());
    // Plugging may leave transfers in the record, which would turn the first calls into "after".
    motherboardClearI2c(MB_CHANNEL_A);
    s()->readEeprom(s());
    EXPECT_EQ(keyCalls, (std::vector<std::string>{"disable before", "disablePreset before", "clearFifo after",
                                                   "enable after", "enablePreset after"}));
}
