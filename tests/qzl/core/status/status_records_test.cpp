// Save and recall of the status records: modes, texts, and all-or-nothing recall.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qzl/core/savrcl.h"
#include "status_fixture.h"

using std::string;
using Bytes = std::vector<Qzl_UInt8>;

namespace {

// One record of a saved status, as the stream lays it out.
struct Record {
    // Only type and data are kept. parse drops the size and checksum words and serialize works
    // them out anew, so an edit may change the length of the data freely.
    Qzl_UInt16 type;
    Bytes data;
};

Qzl_UInt32 be32(const Qzl_UInt8* p) {
    // Each byte is widened to unsigned before the shift; left as a promoted int, a first byte of
    // 0x80 or more would be shifted into the sign bit. The bytes 0, 0, 1, 0x38 give 312.
    return Qzl_UInt32(p[0]) << 24 | Qzl_UInt32(p[1]) << 16 | Qzl_UInt32(p[2]) << 8 | p[3];
}
void put16(Bytes& b, Qzl_UInt16 v) {
    b.push_back(Qzl_UInt8(v >> 8));
    b.push_back(Qzl_UInt8(v));
}
void put32(Bytes& b, Qzl_UInt32 v) {
    put16(b, Qzl_UInt16(v >> 16));
    put16(b, Qzl_UInt16(v));
}
// Overwrites in place and never grows the vector, so at + 2 must lie within it; put16 is the one
// that appends.
void set16(Bytes& b, size_t at, Qzl_UInt16 v) {
    b[at] = Qzl_UInt8(v >> 8);
    b[at + 1] = Qzl_UInt8(v);
}
void set32(Bytes& b, size_t at, Qzl_UInt32 v) {
    set16(b, at, Qzl_UInt16(v >> 16));
    set16(b, at + 2, Qzl_UInt16(v));
}

// A record is a 2-byte type, a 4-byte size, the data and a 4-byte checksum. The size word is taken
// as it stands, so the image must be one that save wrote. A count record with two data bytes moves
// the position on by 6 + 2 + 4 = 12.
std::vector<Record> parse(const Bytes& image) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 6 <= image.size()) {
        Record r{Qzl_UInt16(image[at] << 8 | image[at + 1]), {}};
        Qzl_UInt32 size = be32(&image[at + 2]);
        r.data.assign(image.begin() + at + 6, image.begin() + at + 6 + size);
        records.push_back(r);
        at += 6 + size + 4;
        if (r.type == END_RECORD) break;
    }
    return records;
}

// Lays records out again with correct sizes and checksums.
Bytes serialize(const std::vector<Record>& records) {
    Bytes image;
    for (const Record& r : records) {
        put16(image, r.type);
        put32(image, Qzl_UInt32(r.data.size()));
        image.insert(image.end(), r.data.begin(), r.data.end());
        // The sum starts from the seed and covers the data bytes only, not the type or size, and
        // wraps modulo 2^32.
        Qzl_UInt32 sum = SAVRCL_QZL_CHECKSUM_SEED;
        for (Qzl_UInt8 b : r.data) sum += b;
        put32(image, sum);
    }
    return image;
}

class StatusRecords : public StatusFixture {
protected:
    void SetUp() override {
        // The base goes first because both streams are opened from its manager; TearDown closes
        // them before the base closes that manager.
        StatusFixture::SetUp();
        s = savRcl_open(mgr);
        sizer = savRcl_open(mgr);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(sizer, nullptr);
    }
    void TearDown() override {
        s->close(s);
        sizer->close(sizer);
        StatusFixture::TearDown();
    }

    // Returns just the bytes written: endSaveNoChecksum gives the length and the buffer is cut to
    // it. When a failure is expected the bytes written up to that point are still returned, so a
    // test can look at the partial image.
    Bytes save(HrScpiHandle* h, HrScpi_SaveType what, Qzl_Happening expect = hap_OK) {
        Bytes buffer(8192);
        s->startSave(s, buffer.data(), Qzl_UInt32(buffer.size()));
        EXPECT_EQ(h->save(h, s, sizer, what), expect);
        buffer.resize(s->endSaveNoChecksum(s));
        return buffer;
    }
    // Takes the image by value, so the padding never reaches the caller's copy and one image can
    // be recalled several times.
    Qzl_Happening recall(HrScpiHandle* h, Bytes image, HrScpi_SaveType what) {
        image.resize(image.size() + 64, 0);  // room to read on past a damaged end
        s->startRecall(s, image.data());
        return h->recall(h, s, what);
    }

    // A reporter with registers away from their table values and three
    // queued errors with texts, the second of them wrapped round the ring.
    void fillSource(HrScpiHandle* h) {
        // Seven texts of 140 characters use at least 980 of the ring's 1024 bytes. After "first
        // text" at most 34 bytes are left before the end, so the 60-character text has to continue
        // at the start of the ring.
        const string t140(140, 'r');
        for (int i = 0; i < 7; ++i) h->writeString(h, hap_argOutOfRange, "%s", t140.c_str());
        for (int i = 0; i < 7; ++i) next(h, 300);  // both ring pointers now near the end
        h->writeString(h, hap_argOutOfRange, "%s", "first text");
        h->writeString(h, hap_syntax, "%s", string(60, 'w').c_str());
        // Written without a text, so the queue holds four entries of which three have texts. The
        // entry after it shows that a textless one does not upset the reading of the ring.
        h->write(h, HAP_TRIG_IGNORED);
        h->writeString(h, HAP_SETTINGS_CONFLICT, "%s", "third");
        h->enable(h, REG_STAT_QUES, 0x0108);
        h->rise(h, REG_STAT_DEV, 0x0003);
        h->fall(h, REG_STAT_QUES_POW_CHANA, 0x0002);
        // Sets bit 2 of the measuring summary register, which is passed up as bit 4 of
        // REG_STAT_OPER; the checks below expect 0x0004 and 0x0010.
        h->write(h, HAP_STAT_OPER_MEAS_SUMM_TWO_COND_SET);
        h->write(h, HAP_STAT_DEV_ONE_EVENT);
    }
    void expectSourceRegisters(HrScpiHandle* h) {
        EXPECT_EQ(enabled(REG_STAT_QUES, h), 0x0108);
        Qzl_UInt16 v = 0;
        h->readRise(h, REG_STAT_DEV, &v);
        EXPECT_EQ(v, 0x0003);
        h->readFall(h, REG_STAT_QUES_POW_CHANA, &v);
        EXPECT_EQ(v, 0x0002);
        EXPECT_EQ(cond(REG_STAT_OPER_MEAS_SUMM, h), 0x0004);
        EXPECT_EQ(cond(REG_STAT_OPER, h), 0x0010);
        EXPECT_EQ(event(REG_STAT_DEV, h), 0x0002);
        // 0x20 is the command error bit, from the syntax error, and 0x10 the execution error bit,
        // from the other errors that fillSource writes.
        EXPECT_EQ(event(REG_stdEventStatus, h), 0x30);
    }
    // Reads the queue empty, so it can succeed only once for each filled handle. That the ring
    // reports empty at the end shows that the wrapped text was released in full.
    void expectSourceQueue(HrScpiHandle* h) {
        ASSERT_EQ(count(h), 4);
        EXPECT_EQ(next(h).text, "Data out of range;first text");
        Reply wrapped = next(h);
        EXPECT_EQ(wrapped.text, "Syntax error;" + string(60, 'w'));
        EXPECT_EQ(wrapped.hap, hap_syntax);
        EXPECT_EQ(next(h).text, "Trigger ignored");
        Reply last = next(h);
        EXPECT_EQ(last.number, -221);
        EXPECT_EQ(last.text, "Settings conflict;third");
        EXPECT_TRUE(h->strBuffEmpty);
    }
    // A recall that failed leaves a cleared status: empty queue and ring,
    // registers at their table values.
    void expectCleared(HrScpiHandle* h) {
        EXPECT_EQ(count(h), 0);
        EXPECT_TRUE(h->strBuffEmpty);
        EXPECT_EQ(h->strBuffReadPtr, h->strBuffStart);
        EXPECT_EQ(next(h).number, 0);
        // The fields are read straight from the registers, not through the handle's read methods,
        // and compared with the table row of the same index. The index is printed on a mismatch to
        // tell which register differs.
        for (Qzl_UInt16 i = 0; i < SHR_NUM_REGISTERS; ++i) {
            const HrScpi_RegData* r = h->registerList[i];
            const HrScpi_RegElement* d = inst_shr->initRegList[i];
            EXPECT_EQ(r->condition, 0) << i;
            EXPECT_EQ(r->event, 0) << i;
            EXPECT_EQ(r->enable, d->initialEnable) << i;
            EXPECT_EQ(r->rise, d->initialRise) << i;
            EXPECT_EQ(r->fall, d->initialFall) << i;
        }
    }
    // The target holds state of its own before a recall, so that a partial
    // recall could not hide behind an already clear status.
    HrScpiHandle* dirtyTarget() {
        // Each piece of state differs from a cleared status: one queued text, an enable mask where
        // the table has 0, and a condition bit. The handle comes from open(), so TearDown closes
        // it.
        HrScpiHandle* t = open();
        t->writeString(t, hap_argOutOfRange, "%s", "old");
        t->enable(t, REG_STAT_OPER, 0x00FF);
        t->write(t, HAP_STAT_DEV_TWO_COND_SET);
        return t;
    }

    SavRcl_Handle s = nullptr;
    SavRcl_Handle sizer = nullptr;
};

TEST_F(StatusRecords, ImageLayout) {
    Bytes image = save(shr, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS);
    std::vector<Record> records = parse(image);
    // One header, 22 registers, one queue count, no entries as the queue is empty, and one end
    // record: 25 in all.
    ASSERT_EQ(records.size(), 1u + 22 + 1 + 0 + 1);
    // This also proves parse and serialize against a real image, which the damage test relies on
    // when it rebuilds edited images.
    EXPECT_EQ(serialize(records), image);  // sizes and checksums as the stream wrote them
    const Bytes& header = records[0].data;
    Bytes expected;
    // The first word is the save mode, here 1 for registers plus 2 for the queue, followed by the
    // table revision. The other fixed fields bring the mark's length word to offset 28 and its
    // text to offset 32, the offsets that the damage cases edit.
    put32(expected, 3);
    put32(expected, 312);
    put32(expected, 1000);
    put16(expected, 22);
    put16(expected, 30);
    put32(expected, 140);
    put32(expected, 1024);
    put16(expected, 0);
    put16(expected, 14);
    // The length counts the terminator: eight characters of "ShrStart" plus one. The end mark
    // below follows the same rule with 6 + 1 = 7.
    put32(expected, 9);
    for (char c : string("ShrStart")) expected.push_back(Qzl_UInt8(c));
    expected.push_back(0);
    EXPECT_EQ(header, expected);
    EXPECT_EQ(records[0].type, HEADER_RECORD);
    EXPECT_EQ(records[1].type, REGISTER_RECORD);
    // Register n is in records[n + 1], after the header, so this is number 4. Its words are the
    // number, rise 0x7FFF, fall 0, condition and event both 0, and enable 0x7FFF.
    EXPECT_EQ(records[5].data, (Bytes{0, 4, 0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF}));  // chan A
    EXPECT_EQ(records[23].type, QUE_ERR_COUNT_RECORD);
    EXPECT_EQ(records[23].data, (Bytes{0, 0}));
    EXPECT_EQ(records[24].type, END_RECORD);
    EXPECT_EQ(records[24].data, (Bytes{0, 0, 0, 7, 'S', 'h', 'r', 'E', 'n', 'd', 0}));
}

TEST_F(StatusRecords, RegistersAndQueueWithWrappedTextRecallWhole) {
    fillSource(shr);
    // The tail index names the slot before the oldest entry, so tail + 1 is the first entry and
    // tail + 2 the second, with the modulo carrying it past the end of the array. Without this
    // check the test could pass with no text wrapped at all.
    ASSERT_EQ(shr->errorQueue[(shr->errQueTail + 2) % shr->errQueSize].flags, HRSCPI_TEXT_WRAPPED);
    Bytes image = save(shr, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS);
    HrScpiHandle* target = dirtyTarget();
    ASSERT_EQ(recall(target, image, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS), hap_OK);
    expectSourceRegisters(target);
    expectSourceQueue(target);
    // saving does not disturb the source
    expectSourceQueue(shr);
}

TEST_F(StatusRecords, ModesDecideWhatIsRestored) {
    fillSource(shr);
    const Bytes both = save(shr, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS);
    const Bytes registersOnly = save(shr, HRSCPI_REGISTERS);

    HrScpiHandle* t1 = dirtyTarget();  // saved with 3, recalled with 1: queue records skipped
    ASSERT_EQ(recall(t1, both, HRSCPI_REGISTERS), hap_OK);
    expectSourceRegisters(t1);
    // The target's own "old" entry has to be gone too, although the queue records were skipped.
    EXPECT_EQ(count(t1), 0);

    HrScpiHandle* t2 = dirtyTarget();  // saved with 3, recalled with 2: registers preset, queue restored
    ASSERT_EQ(recall(t2, both, HRSCPI_QUE_WITH_POINTERS), hap_OK);
    EXPECT_EQ(enabled(REG_STAT_QUES, t2), 0);
    // The target had set this mask to 0x00FF, so 0 shows a preset and not a register left alone.
    EXPECT_EQ(enabled(REG_STAT_OPER, t2), 0);
    expectSourceQueue(t2);

    HrScpiHandle* t3 = dirtyTarget();  // saved with 1, recalled with 3: refused in the header
    EXPECT_EQ(recall(t3, registersOnly, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS), hap_fail);
    expectCleared(t3);
}

TEST_F(StatusRecords, StatusByteRecordIsSavedButNeverRecalled) {
    // without a connection stream there is no status byte to save: no end record either
    std::vector<Record> partial = parse(save(shr, HRSCPI_STATUS_REGISTER, hap_systemError));
    // The header is written before the missing stream is noticed, so the failed save still leaves
    // one whole record.
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].type, HEADER_RECORD);

    attachStream();
    // The syntax error sets the error queue bit, 0x04. The mask 0x24 includes it, so the stream
    // reads 0x04 | 0x40 = 0x44. Bit 5 stays clear because the standard event register has an
    // enable of 0 in the table.
    shr->enable(shr, REG_STATUS_BYTE, 0x24);
    shr->write(shr, hap_syntax);
    Bytes image = save(shr, HRSCPI_REGISTERS | HRSCPI_STATUS_REGISTER);
    std::vector<Record> records = parse(image);
    // There is no queue count record, since the queue was not part of the requested mode; the
    // status record takes its place at index 23.
    ASSERT_EQ(records.size(), 1u + 22 + 1 + 1);
    EXPECT_EQ(records[23].type, STATUS_REG_RECORD);
    // number, filters, the summary bits the reporter keeps, the stream's byte and enable
    EXPECT_EQ(records[23].data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0x44, 0, 0x24}));

    // A second stream that starts at zero, so a status byte or enable written by either recall
    // would show.
    RecordingStream other;
    HrScpiHandle* target = open();
    target->registerHandle(target, "stream", &other.head);
    ASSERT_EQ(recall(target, image, HRSCPI_REGISTERS), hap_OK);
    ASSERT_EQ(recall(target, image, HRSCPI_REGISTERS | HRSCPI_STATUS_REGISTER), hap_OK);
    EXPECT_EQ(other.stb, 0);
    EXPECT_EQ(other.sre, 0);
}

TEST_F(StatusRecords, AbsentHandlesAndStreams) {
    // Each call has one null argument and the rest valid, so the refusal can be traced to that
    // argument. No startSave or startRecall comes first.
    EXPECT_EQ(shr->save(shr, nullptr, sizer, 1), hap_systemError);
    EXPECT_EQ(shr->save(nullptr, s, sizer, 1), hap_systemError);
    EXPECT_EQ(shr->recall(shr, nullptr, 1), hap_systemError);
    EXPECT_EQ(shr->recall(nullptr, s, 1), hap_systemError);
}

// Each case damages a valid image; sizes and checksums are made right again
// where noted, so that the check under test is the one that must catch it.
TEST_F(StatusRecords, DamagedRecordsFailTheRecallAndLeaveAClearedStatus) {
    fillSource(shr);
    const Bytes good = save(shr, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS);
    const std::vector<Record> records = parse(good);
    // With 22 registers the count record is at 23, the four entries are at 24 to 27 and the end
    // record is at 28. Inside this test the local count hides the fixture's method of that name.
    const size_t count = 1 + 22;         // index of the queue count record
    const size_t first = count + 1;      // first queue entry
    const size_t end = records.size() - 1;
    ASSERT_EQ(records[count].type, QUE_ERR_COUNT_RECORD);
    ASSERT_EQ(records[first].type, QUE_ERR_ENTRY_PTR_RECORD);
    ASSERT_EQ(records[end].type, END_RECORD);

    // The table holds both kinds of row, so the loop ends. The case below stores (bitRow + 1) << 8
    // as the error action, which makes the entry point at a row that exists but is no error.
    Qzl_UInt32 bitRow = 0;  // a row whose action is not an error
    while (inst_shr->hapList[bitRow]->action->theType == HRSCPI_ERROR) ++bitRow;

    using Edit = std::function<void(std::vector<Record>&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool keepChecksums = false;  // apply the edit to the raw image instead
    };
    // The entry for "first text". The edits use these offsets in it: index at 0, error action at
    // 4, text flag at 10, text length at 12, and the text from 16 on.
    auto textEntry = [&](std::vector<Record>& r) -> Bytes& { return r[first].data; };
    const Case cases[] = {
        {"first record not a header", [](auto& r) { std::swap(r[0], r[1]); }},
        {"other table revision", [](auto& r) { set32(r[0].data, 4, 313); }},
        {"format 2000", [](auto& r) { set32(r[0].data, 8, 2000); }},
        {"other queue size", [](auto& r) { set16(r[0].data, 14, 31); }},
        {"start mark too long",
         [](auto& r) {
             // Keeps the numeric fields and drops the mark's length and text, which are replaced
             // by a length of 40 and 40 characters with no terminator.
             r[0].data.resize(28);
             put32(r[0].data, 40);
             r[0].data.insert(r[0].data.end(), 40, 'S');
         }},
        {"start mark of huge length", [](auto& r) { set32(r[0].data, 28, 0xFFFFFFF0); }},
        {"wrong start mark", [](auto& r) { r[0].data[32] = 's'; }},
        {"register number 22", [](auto& r) { set16(r[5].data, 0, 22); }},
        {"count above the queue size", [&](auto& r) { set16(r[count].data, 0, 31); }},
        {"second count record", [&](auto& r) { r.insert(r.begin() + first + 1, r[count]); }},
        {"entry index beyond the count", [&](auto& r) { set32(r[first + 3].data, 0, 4); }},
        {"entries out of order", [&](auto& r) { std::swap(r[first], r[first + 1]); }},
        {"middle entry missing", [&](auto& r) { r.erase(r.begin() + first + 2); }},
        {"last entry missing", [&](auto& r) { r.erase(r.begin() + first + 3); }},
        {"unknown error action", [&](auto& r) { set32(r[first].data, 4, 0x12345); }},
        {"error action of a status bit row", [&](auto& r) { set32(r[first].data, 4, (bitRow + 1) << 8); }},
        {"text flag 2", [&](auto& r) { set16(r[first].data, 10, 2); }},
        {"text flag 7", [&](auto& r) { set16(textEntry(r), 10, 7); }},
        {"text length below its text", [&](auto& r) { set32(textEntry(r), 12, 5); }},
        {"text length 0", [&](auto& r) { set32(textEntry(r), 12, 0); }},
        {"text without terminator",
         [&](auto& r) {
             Bytes& d = textEntry(r);
             d.back() = 'x';
         }},
        {"text longer than 140",
         [&](auto& r) {
             Bytes& d = textEntry(r);
             d.resize(16);
             // The length agrees with the new text, 1000 characters plus the terminator, and 1001
             // bytes would still fit the 1024-byte ring. What the entry breaks is the limit of 140
             // characters.
             set32(d, 12, 1001);
             d.insert(d.end(), 1000, 'A');
             d.push_back(0);
         }},
        {"text of huge declared length",
         [&](auto& r) {
             Bytes& d = textEntry(r);
             d.resize(16);
             // Only 300 text bytes follow, so the declared length reaches far past the record,
             // whose own size word serialize sets to the true 316.
             set32(d, 12, 0x7FFFFFFF);
             d.insert(d.end(), 300, 'B');
         }},
        {"end mark too long",
         [&](auto& r) {
             r[end].data.assign(4, 0);
             set32(r[end].data, 0, 200);
             r[end].data.insert(r[end].data.end(), 200, 'E');
         }},
        {"wrong end mark", [&](auto& r) { r[end].data[6] = 'e'; }},
        {"no end record", [&](auto& r) { r.erase(r.begin() + end); }},
        {"flipped text byte", [&](auto& r) { r[first].data[20] ^= 1; }, true},
        {"flipped register byte", [](auto& r) { r[3].data[3] ^= 0x40; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so damage does not add up from one case to the next.
        std::vector<Record> edited = records;
        Bytes image;
        c.edit(edited);
        if (c.keepChecksums) {
            // same sizes, damaged data under the original checksum words
            image = good;
            // Copies each record's data over the original, stepping past the type and size before
            // it and the checksum after it, so such an edit must not change a length. Flipping bit
            // 0 of data[20] turns the last letter of "first" from 't' to 'u': well formed as a
            // text, but one off the checksum.
            size_t at = 0;
            for (const Record& r : edited) {
                std::copy(r.data.begin(), r.data.end(), image.begin() + at + 6);
                at += 6 + r.data.size() + 4;
            }
        } else {
            image = serialize(edited);
        }
        HrScpiHandle* target = dirtyTarget();
        EXPECT_NE(recall(target, image, HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS), hap_OK);
        expectCleared(target);
    }
    // and the undamaged image still recalls
    HrScpiHandle* target = dirtyTarget();
    // Goes through serialize like most of the damaged images, so their failures come from the
    // edits and not from the rebuilding.
    ASSERT_EQ(recall(target, serialize(records), HRSCPI_REGISTERS | HRSCPI_QUE_WITH_POINTERS), hap_OK);
    expectSourceQueue(target);
}

TEST_F(StatusRecords, TextOf140CharactersSurvivesSaveAndRecall) {
    // 140 is the table's stringMaxSize, so this is the boundary case: the longest text that is
    // accepted whole.
    const string t140(140, 'k');
    shr->writeString(shr, hap_argOutOfRange, "%s", t140.c_str());
    Bytes image = save(shr, HRSCPI_QUE_WITH_POINTERS);
    HrScpiHandle* target = open();
    ASSERT_EQ(recall(target, image, HRSCPI_QUE_WITH_POINTERS), hap_OK);
    EXPECT_EQ(next(target, 300).text, "Data out of range;" + t140);
}

TEST_F(StatusRecords, OverflowEntryAndTextlessEntriesRoundTrip) {
    // One write more than the 30 places of the queue, each with a text of full length.
    for (int i = 0; i < 31; ++i) shr->writeString(shr, hap_argOutOfRange, "%s", string(140, 'n').c_str());
    Bytes image = save(shr, HRSCPI_QUE_WITH_POINTERS);
    HrScpiHandle* target = open();
    ASSERT_EQ(recall(target, image, HRSCPI_QUE_WITH_POINTERS), hap_OK);
    ASSERT_EQ(count(target), 30);
    int noRoom = 0;
    for (int i = 0; i < 29; ++i) {
        Reply r = next(target, 300);
        if (r.text == "Data out of range;(Not enough room for explanatory text)") ++noRoom;
    }
    // The last place holds the overflow entry, which leaves 29 for the writes. The ring has room
    // for seven texts, 980 bytes against 1120 for eight, so the other 22 entries carry the
    // substitute text.
    EXPECT_EQ(noRoom, 29 - 7);
    Reply overflow = next(target);
    EXPECT_EQ(overflow.number, -350);
    EXPECT_EQ(overflow.text, "Queue overflow");
    // The overflow entry has its own number, -350, but still a happening code: that of the writes,
    // which all used the same one.
    EXPECT_EQ(overflow.hap, hap_argOutOfRange);
}

}  // namespace
