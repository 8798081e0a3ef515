// SCPI status reporter: error queue, explanatory texts, registers and the status byte.
#include <cstdio>
#include <cstring>
#include <string>

#include "qzl/core/mcat.h"
#include "status_fixture.h"

using std::string;

namespace {

// Old-model emulation hook: records the classes the reporter hands over.
std::vector<int> oldModelClasses;

}  // namespace

// Stands outside the unnamed namespaces because it needs external linkage: the reporter calls it
// by name.
void cmd_error_65x(int errorClass) {
    oldModelClasses.push_back(errorClass);
}

namespace {

// Framework happenings the status table maps (codes as the parser reports them).

class ScpiStatus : public StatusFixture {};

// ---- the error queue --------------------------------------------------------------

TEST_F(ScpiStatus, FullQueueEndsInOverflowAndDropsLaterErrorsButKeepsTheirEventBits) {
    // Fills the queue to one place below its 30 entries, so that the next report takes the last
    // place.
    for (int i = 0; i < 29; ++i) EXPECT_FALSE(shr->write(shr, hap_headerNotFound));  // -113
    EXPECT_EQ(count(), 29);
    // Reading an event register clears it, so the next check shows only the bits of the two errors
    // that follow.
    EXPECT_EQ(event(REG_stdEventStatus), 0x20);

    EXPECT_FALSE(shr->write(shr, hap_interrupted));  // 30th: -410 becomes the overflow entry
    EXPECT_EQ(count(), 30);
    EXPECT_FALSE(shr->write(shr, hap_argOutOfRange));  // 31st: -222, dropped
    EXPECT_EQ(count(), 30);
    // 0x04 comes from -410 and 0x10 from -222, though neither number can be read from the queue
    // any more.
    EXPECT_EQ(event(REG_stdEventStatus), 0x04 | 0x10);  // both still set their class bits

    for (int i = 0; i < 29; ++i) {
        Reply r = next();
        ASSERT_EQ(r.number, -113) << i;
        EXPECT_EQ(r.text, "Undefined header");
        EXPECT_EQ(r.hap, hap_headerNotFound);
    }
    Reply overflow = next();
    EXPECT_EQ(overflow.number, -350);
    EXPECT_EQ(overflow.text, "Queue overflow");
    // The overflow entry keeps the happening that caused it, while number and text are replaced.
    EXPECT_EQ(overflow.hap, hap_interrupted);
    for (int i = 0; i < 3; ++i) {
        Reply r = next();
        EXPECT_EQ(r.number, 0);
        EXPECT_EQ(r.text, "No error");
        EXPECT_EQ(r.hap, hap_OK);
    }
    EXPECT_EQ(count(), 0);
}

TEST_F(ScpiStatus, QueueRefillsAfterOverflowWasRead) {
    for (int i = 0; i < 40; ++i) shr->write(shr, hap_syntax);
    for (int i = 0; i < 30; ++i) next();
    shr->writeString(shr, hap_argOutOfRange, "again %d", 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(next().text, "Data out of range;again 1");
}

TEST_F(ScpiStatus, ExplanatoryTextFollowsTheStandardText) {
    EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s %d", "channel", 3));
    Reply r = next();
    EXPECT_EQ(r.number, -222);
    EXPECT_EQ(r.text, "Data out of range;channel 3");
    EXPECT_EQ(r.hap, hap_argOutOfRange);

    Qzl_Int16 n = 0;
    char text[64];
    shr->writeString(shr, HAP_SETTINGS_CONFLICT, "x");
    EXPECT_EQ(shr->readString(shr, sizeof text, &n, text), hap_OK);
    EXPECT_EQ(n, -221);
    EXPECT_STREQ(text, "Settings conflict;x");
}

// Texts come back as 7-bit ASCII: other bytes are escaped, and a text that
// escaping makes too long is cut before an escape, never inside one.
TEST_F(ScpiStatus, BytesOutsidePrintableAsciiAreEscaped) {
    // A text holds at most 140 characters and an escape takes 4. After 137 letters the escape
    // would end at 141 and is left out with what follows; after 136 it ends at 140 and stays, and
    // "bc" is dropped.
    const struct {
        const char* name;
        string text;
        string stored;
    } cases[] = {
        {"printable text as it is", "FOO<Err> \"BAR\"~", "FOO<Err> \"BAR\"~"},
        {"8-bit bytes", "\xE9t\xE9", "\\xE9t\\xE9"},
        {"control bytes and DEL", "a\x01\t\r\n\x7F", "a\\x01\\x09\\x0D\\x0A\\x7F"},
        {"a log line's own line end dropped", "timed out\r\n", "timed out"},
        {"a line end inside kept escaped", "a\nb\n", "a\\x0Ab"},
        {"cut before an escape that does not fit", string(137, 'a') + "\xFF" + "b", string(137, 'a')},
        {"cut behind the last escape that fits", string(136, 'a') + "\xFF" + "bc", string(136, 'a') + "\\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", c.text.c_str()));
        // The 18 characters up to the semicolon and a text of 140 make 158, so the read gets room
        // for 300.
        EXPECT_EQ(next(nullptr, 300).text, "Data out of range;" + c.stored);
    }
}

TEST_F(ScpiStatus, EmptyOrNullFormatStoresNoText) {
    // A format that yields nothing and a null format both leave the standard text alone, without a
    // semicolon, and take no space in the ring.
    shr->writeString(shr, hap_argOutOfRange, "%s", "");
    shr->vWriteString(shr, hap_argOutOfRange, nullptr, nullptr);
    EXPECT_EQ(next().text, "Data out of range");
    EXPECT_EQ(next().text, "Data out of range");
    EXPECT_TRUE(shr->strBuffEmpty);
}

TEST_F(ScpiStatus, TextOf140IsKept141EmptiesTheRing) {
    const string t140(140, 'a');
    const string t141(141, 'b');
    EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", "first"));
    EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", t140.c_str()));
    // A text over 140 as formatted is an error: the call returns true and the whole ring is
    // emptied. A text that only escaping makes too long is cut instead.
    EXPECT_TRUE(shr->writeString(shr, hap_syntax, "%s", t141.c_str()));
    EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", "after"));
    EXPECT_EQ(count(), 4);
    // The queued entries lose their texts; the long report is queued without one.
    EXPECT_EQ(next().text, "Data out of range");
    EXPECT_EQ(next().text, "Data out of range");
    Reply longOne = next();
    EXPECT_EQ(longOne.number, -102);
    EXPECT_EQ(longOne.text, "Syntax error");
    EXPECT_EQ(next().text, "Data out of range;after");

    EXPECT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", t140.c_str()));
    EXPECT_EQ(next(nullptr, 300).text, "Data out of range;" + t140);
}

TEST_F(ScpiStatus, RepliesNeverExceedTheCallersSize) {
    const string full = "Data out of range;detail text";
    const string noRoom = "Data out of range;(Not enough room for explanatory text)";
    const string t140(140, 'f');
    // The sizes lie at the borders: 18 just holds the 17 characters of the standard text and a
    // terminator, 30 the 29 of the full reply, and 57 the 56 of the reply without room. Size 1
    // leaves an empty text.
    for (Qzl_UInt32 size : {1u, 2u, 5u, 17u, 18u, 19u, 20u, 29u, 30u, 31u, 57u, 200u}) {
        SCOPED_TRACE(size);
        HrScpiHandle* h = open();
        // Seven texts of 140 and their terminators take 987 of 1023 bytes. The 36 left are too few
        // for 40 characters and a terminator, so the eighth entry is queued without its text.
        for (int i = 0; i < 7; ++i) h->writeString(h, hap_argOutOfRange, "%s", t140.c_str());
        h->writeString(h, hap_argOutOfRange, "%s", string(40, 'n').c_str());  // no room: flags 3
        // Reading the seven frees the ring but leaves the eighth entry in front; the two texts
        // written next find room behind it.
        for (int i = 0; i < 7; ++i) next(h, 300);
        h->writeString(h, hap_argOutOfRange, "%s", "detail text");
        h->writeString(h, hap_argOutOfRange, "%s", "second");
        for (const string& expected : {noRoom, full}) {
            // Eight marker bytes behind the allowed size catch a write past it.
            std::vector<char> buffer(size + 8, '#');
            Qzl_Int16 n = 0;
            ASSERT_EQ(h->readString(h, size, &n, buffer.data()), hap_OK);
            EXPECT_EQ(buffer[size], '#');  // nothing written past the size
            EXPECT_EQ(string(buffer.data()), expected.substr(0, size - 1));
            EXPECT_EQ(n, -222);
        }
        // the cut text was consumed whole: the next entry reads intact
        EXPECT_EQ(next(h).text, "Data out of range;second");
        EXPECT_TRUE(h->strBuffEmpty);
    }
    // a size of 0 writes nothing but still consumes the entry and its text
    shr->writeString(shr, hap_argOutOfRange, "%s", "gone");
    char untouched = '#';
    EXPECT_EQ(shr->readString(shr, 0, nullptr, &untouched), hap_OK);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(shr->strBuffEmpty);
    // the empty-queue reply is cut the same way
    char small[6];
    shr->readString(shr, sizeof small, nullptr, small);
    EXPECT_STREQ(small, "No er");
}

TEST_F(ScpiStatus, TextsThatFindNoRoomReadBackAsSuch) {
    const string t140(140, 'x');
    int stored = 0;
    // A report whose text finds no room is still queued with its number; a note takes the place of
    // the text on reading.
    for (int i = 0; i < 10; ++i) shr->writeString(shr, hap_argOutOfRange, "%s", t140.c_str());
    for (int i = 0; i < 10; ++i) {
        Reply r = next(nullptr, 300);
        if (r.text == "Data out of range;" + t140) {
            ++stored;
        } else {
            EXPECT_EQ(r.text, "Data out of range;(Not enough room for explanatory text)");
        }
    }
    EXPECT_EQ(stored, 7);  // 7 x 141 bytes fit in the 1023 usable bytes of the ring
    EXPECT_TRUE(shr->strBuffEmpty);
}

TEST_F(ScpiStatus, TextsWrappingAroundTheRingReadBackWhole) {
    // Keep up to three texts of varied length in flight so that both
    // pointers travel round the ring many times.
    std::vector<string> pending;
    int wrapped = 0;
    for (int i = 0; i < 300; ++i) {
        // The lengths run between 1 and 140 in uneven steps, and the count is appended as far as
        // 140 allows. For i = 1 that is 38 letters and "1", 39 characters.
        string text(static_cast<size_t>(1 + (i * 37) % 140), static_cast<char>('a' + i % 26));
        text += std::to_string(i);
        if (text.size() > 140) text.resize(140);
        ASSERT_FALSE(shr->writeString(shr, hap_argOutOfRange, "%s", text.c_str()));
        if (shr->errorQueue[shr->errQueHead].flags == HRSCPI_TEXT_WRAPPED) ++wrapped;
        // Three waiting texts take at most 3 x 141 = 423 bytes, so finding no room would mean that
        // freed space was not reused.
        ASSERT_NE(shr->errorQueue[shr->errQueHead].flags, HRSCPI_TEXT_NO_ROOM);
        pending.push_back(text);
        if (pending.size() == 3) {
            ASSERT_EQ(next(nullptr, 300).text, "Data out of range;" + pending.front()) << i;
            pending.erase(pending.begin());
        }
    }
    for (const string& t : pending) EXPECT_EQ(next(nullptr, 300).text, "Data out of range;" + t);
    // Makes sure that the wrapped case did occur and the test did not pass by staying inside the
    // ring.
    EXPECT_GT(wrapped, 5);
    EXPECT_TRUE(shr->strBuffEmpty);
}

// Brings both ring pointers to start + 987 with the ring empty.
void parkRingPointers(HrScpiHandle* h) {
    // 7 x 141 bytes move the write pointer to 987; reading the texts brings the read pointer after
    // it. An emptied ring does not return to its start, on which the boundary tests rely.
    const string t140(140, 'p');
    for (int i = 0; i < 7; ++i) h->writeString(h, hap_argOutOfRange, "%s", t140.c_str());
    char text[200];
    for (int i = 0; i < 7; ++i) h->readString(h, sizeof text, nullptr, text);
}

TEST_F(ScpiStatus, TextsEndingExactlyAtTheRingsEnd) {
    struct Case {
        size_t length;       // the usable bytes left at the end are 36
        Qzl_UInt16 flags;
        ptrdiff_t writeAfter;  // write pointer after the store, from the ring's start
    };
    // From 987 there are 1023 - 987 = 36 bytes left. With its terminator, a text of 37 needs 38
    // bytes, so 2 go to the start; a text of 20 needs 21 and ends at 1008.
    const Case cases[] = {
        {35, HRSCPI_TEXT_STORED, 0},   // terminator on the last usable byte
        {36, HRSCPI_TEXT_STORED, 0},   // terminator on the ring's own terminator
        {37, HRSCPI_TEXT_WRAPPED, 2},  // one character and the terminator at the start
        {20, HRSCPI_TEXT_STORED, 987 + 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        HrScpiHandle* h = open();
        parkRingPointers(h);
        ASSERT_EQ(h->strBuffReadPtr - h->strBuffStart, 987);
        const string text(c.length, 'e');
        h->writeString(h, hap_argOutOfRange, "%s", text.c_str());
        EXPECT_EQ(h->errorQueue[h->errQueHead].flags, c.flags);
        EXPECT_EQ(h->strBuffWritePtr - h->strBuffStart, c.writeAfter);
        // The second text shows that the write pointer was left where the next store and the next
        // read both expect it.
        h->writeString(h, hap_argOutOfRange, "%s", "next");
        EXPECT_EQ(next(h).text, "Data out of range;" + text);
        EXPECT_EQ(next(h).text, "Data out of range;next");
        EXPECT_TRUE(h->strBuffEmpty);
        EXPECT_EQ(h->strBuffReadPtr, h->strBuffWritePtr);
    }
}

TEST_F(ScpiStatus, ErrorClassSetsItsStandardEventBit) {
    struct Case {
        Qzl_Happening hap;
        Qzl_Int16 number;
        Qzl_UInt16 esr;
    };
    // The hundreds of the number choose the bit: -1xx gives 5, -2xx gives 4, -3xx gives 3 and -4xx
    // gives 2.
    const Case cases[] = {
        {hap_headerNotFound, -113, 1u << 5},  {hap_argOutOfRange, -222, 1u << 4},
        {hap_systemError, -310, 1u << 3},     {hap_interrupted, -410, 1u << 2},
        {HAP_TRIG_IGNORED, -211, 1u << 4},    {hap_calMemoryLost, -313, 1u << 3},
        {hap_responseNotAllowed, -440, 1u << 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hap);
        shr->write(shr, c.hap);
        EXPECT_EQ(event(REG_stdEventStatus), c.esr);
        EXPECT_EQ(next().number, c.number);
    }
}

// A table of its own to reach every error class, the catalogue actions and
// the queue-overflow class.
Qzl_Int32 ownRev(const HrScpi_InfoData* t) { return t->_moduleRevNumber_; }

// The fifth value is the register's number and equals its place in ownRegList. The second register
// reports to the first at bit 5.
const HrScpi_RegElement ownRegs[2] = {
    {0, 0, nullptr, 0, 0, 0},
    {0x7FFF, 0, &ownRegs[0], 5, 1, 0},
};
const HrScpi_RegElement* const ownRegList[2] = {&ownRegs[0], &ownRegs[1]};

const Qzl_UInt8 langs[3] = {1, 0, 1};  // default language 1; texts: [0] language 1, [1] language 2
const char* const texts[2] = {"Own text", "Eigener Text"};
const Mcat_MessageNode ownMessage = {langs, 0, texts};
const Mcat_MessageNode* const ownMessages[1] = {&ownMessage};
const Mcat_Header ownBlock = {1, ownMessages, nullptr};

// One error for each hundred from -950 down to -50, and a positive one. The tests show what the
// number beside nullptr does: 3 takes the caller's text, 5 drops it.
const HrScpi_ErrorAction errs[] = {
    {{nullptr, 3}, -950, "e950"}, {{nullptr, 3}, -850, "e850"}, {{nullptr, 3}, -750, "e750"},
    {{nullptr, 3}, -650, "e650"}, {{nullptr, 3}, -550, "e550"}, {{nullptr, 3}, -450, "e450"},
    {{nullptr, 3}, -350, "e350"}, {{nullptr, 3}, -250, "e250"}, {{nullptr, 3}, -150, "e150"},
    {{nullptr, 3}, -50, "e50"},   {{nullptr, 3}, 7, "e7"},      {{nullptr, 5}, -113, "no text kept"},
};
// 6 and 7 take the standard text from the catalogue; 7 drops the caller's own text.
const HrScpi_ErrorActionMcat mcatErr = {{nullptr, 6}, -222, &ownMessage};
const HrScpi_ErrorActionMcat mcatErrNoText = {{nullptr, 7}, -223, &ownMessage};
const HrScpi_Action nothing = {nullptr, 4};

// Row n carries happening n, so its place in the list is n - 1.
const HrScpi_HapElement ownRows[] = {
    {1, &errs[0]}, {2, &errs[1]},  {3, &errs[2]},  {4, &errs[3]},   {5, &errs[4]},         {6, &errs[5]},
    {7, &errs[6]}, {8, &errs[7]},  {9, &errs[8]},  {10, &errs[9]},  {11, &errs[10]},       {12, &errs[11]},
    {13, &mcatErr}, {14, &mcatErrNoText}, {15, &nothing},
};
const HrScpi_HapElement* const ownHapList[] = {
    &ownRows[0], &ownRows[1], &ownRows[2],  &ownRows[3],  &ownRows[4],  &ownRows[5],  &ownRows[6], &ownRows[7],
    &ownRows[8], &ownRows[9], &ownRows[10], &ownRows[11], &ownRows[12], &ownRows[13], &ownRows[14],
};

HrScpi_InfoData makeOwnTable(Qzl_Int32 revision) {
    HrScpi_InfoData t{};
    t.getRev = ownRev;
    // Has to match the number of entries in ownHapList.
    t.num_of_happenings = 15;
    t.hapList = ownHapList;
    t.stringMaxSize = 40;
    t.stringBufferSize = 200;
    t.queue_size = 20;
    t.num_registers = 2;
    t.initRegList = ownRegList;
    t.statusRegister = &ownRegs[0];
    t.eventRegister = &ownRegs[1];
    t.queueStatus = 1;
    // The one value in which the two tables differ: 305 opens and 411 does not.
    t._moduleRevNumber_ = revision;
    t._qzlRevNumber_ = QZL_REV_NUMBER;
    return t;
}
const HrScpi_InfoData ownTable = makeOwnTable(305);
const HrScpi_InfoData foreignTable = makeOwnTable(411);

// Answers 400 itself because makeCatalogue leaves the table's revision field at zero.
Qzl_Int32 catalogueRev(const Mcat_Info*) { return 400; }
Mcat_Info makeCatalogue() {
    Mcat_Info i{};
    i.getRev = catalogueRev;
    i.numLanguages = 3;
    i.numMessages = 1;
    i.messageHeader = &ownBlock;
    return i;
}
const Mcat_Info ownCatalogue = makeCatalogue();

TEST_F(ScpiStatus, EveryErrorClassHasItsEventBitAndOldModelClass) {
    HrScpiHandle* h = open(&ownTable);
    ASSERT_NE(h, nullptr);
    struct Case {
        Qzl_Happening hap;
        int esrBit;    // -1: none
        int oldClass;  // -1: not handed to the old-model emulation
    };
    // -450, -350, -250 and -150 set bits 2 to 5 and go to the old-model hook as classes 0 to 3.
    // The positive number 7 is treated like -350, and -50 sets no bit and does not reach the hook.
    const Case cases[] = {
        {1, 1, -1}, {2, 0, -1}, {3, 1, -1}, {4, 6, -1}, {5, 7, -1}, {6, 2, 0},
        {7, 3, 1},  {8, 4, 2},  {9, 5, 3},  {10, -1, -1}, {11, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hap);
        // The hook's record is shared by the whole file, so it is emptied before a case writes.
        oldModelClasses.clear();
        h->write(h, c.hap);
        EXPECT_EQ(event(&ownRegs[1], h), c.esrBit < 0 ? 0 : 1u << c.esrBit);
        EXPECT_EQ(oldModelClasses, c.oldClass < 0 ? std::vector<int>{} : std::vector<int>{c.oldClass});
    }
    oldModelClasses.clear();
}

TEST_F(ScpiStatus, RevisionOfAnotherHundredIsRefused) {
    EXPECT_EQ(shr_open(mgr, &foreignTable), nullptr);
    EXPECT_NE(open(&ownTable), nullptr);  // 305 against "3.12"
    EXPECT_EQ(shr_open(nullptr, inst_shr), nullptr);
    EXPECT_EQ(shr_open(mgr, nullptr), nullptr);
}

TEST_F(ScpiStatus, ActionsThatDropTheTextOrDoNothing) {
    HrScpiHandle* h = open(&ownTable);
    h->writeString(h, 12, "dropped");
    EXPECT_EQ(next(h).text, "no text kept");
    EXPECT_FALSE(h->write(h, 15));
    EXPECT_EQ(count(h), 0);
}

TEST_F(ScpiStatus, CatalogueActionsTakeTheCurrentLanguagesText) {
    HrScpiHandle* h = open(&ownTable);
    // Without a catalogue the standard text is absent and catalogue writes act as plain writes.
    h->writeString(h, 13, "d");
    EXPECT_EQ(next(h).text, "d");
    EXPECT_EQ(h->getHapErrorText(h, 13), nullptr);
    EXPECT_FALSE(h->writeMcatString(h, 1, &ownMessage));
    EXPECT_EQ(next(h).text, "e950");

    Mcat_Handle* mcat = mcat_open(mgr, &ownCatalogue);
    ASSERT_NE(mcat, nullptr);
    ASSERT_EQ(h->registerHandle(h, "mcat", mcat), hap_OK);
    EXPECT_EQ(h->getHandle(h, "mcat"), mcat);
    h->writeString(h, 13, "d");
    EXPECT_EQ(next(h).text, "Own text;d");
    // Language 2 leads to texts[1]; the change takes effect without registering the catalogue
    // again.
    ASSERT_EQ(mcat->setLanguage(mcat, 2), hap_OK);
    h->writeString(h, 14, "dropped");
    Reply r = next(h);
    EXPECT_EQ(r.number, -223);
    EXPECT_EQ(r.text, "Eigener Text");
    EXPECT_STREQ(h->getHapErrorText(h, 13), "Eigener Text");
    // The catalogue message serves as the format of the explanatory text.
    h->writeMcatString(h, 1, &ownMessage);
    EXPECT_EQ(next(h).text, "e950;Eigener Text");
    // Closed only after the last call that reads a text through it, for the reporter was given
    // this pointer.
    mcat->close(mcat);
}

// ---- queries --------------------------------------------------------------------------

TEST_F(ScpiStatus, QueriesOnHappenings) {
    struct Case {
        Qzl_Happening hap;
        const char* text;  // null: none
        Qzl_Int16 number;
        bool commandError;
        bool special;
    };
    // Errors have a text and a number, control happenings have neither but count as special, and
    // unknown ones such as -95 have nothing, like HAP_POWER_ON. -114 is no command error here
    // although -113 is.
    const Case cases[] = {
        {hap_OK, "No error", 0, false, false},
        {hap_headerNotFound, "Undefined header", -113, true, false},
        {hap_argOutOfRange, "Data out of range", -222, false, false},
        {hap_MCATBadLanguage, "System error", -310, false, false},
        {HAP_settingsConflict, "Settings conflict", -221, false, false},
        {HAP_SETTINGS_CONFLICT, "Settings conflict", -221, false, false},
        {HAP_HEADER_SUFFIX_OUT_OF_RANGE, "Header suffix out of range", -114, false, false},  // positive code
        {HAP_POWER_ON, nullptr, 0, false, false},
        {hap_hapReported, nullptr, 0, false, true},
        {hap_resourceNotLocked, nullptr, 0, false, true},
        {hap_languageSwitch, nullptr, 0, false, true},
        {-95, nullptr, 0, false, false},
        {243, nullptr, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hap);
        const char* text = shr->getHapErrorText(shr, c.hap);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
        EXPECT_EQ(shr->convertHap(shr, c.hap), c.number);
        EXPECT_EQ(shr->cmdErrorChk(shr, c.hap) != 0, c.commandError);
        EXPECT_EQ(shr->specialAction(shr, c.hap) != 0, c.special);
    }
}

TEST_F(ScpiStatus, UnknownAndControlHappeningsChangeNothing) {
    // The attached stream logs its calls, so an empty log proves that not even the status byte was
    // touched.
    attachStream();
    for (Qzl_Happening hap : {hap_OK, hap_hapReported, hap_EOF, Qzl_Happening(-95), Qzl_Happening(211),
                              Qzl_Happening(243), Qzl_Happening(-300)}) {
        EXPECT_FALSE(shr->write(shr, hap));
        EXPECT_FALSE(shr->writeString(shr, hap, "text %d", 1));
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(stream.log.empty());
    EXPECT_TRUE(shr->strBuffEmpty);
    // HAP_DUMMY_HAPPENING sets a bit nobody sees
    EXPECT_FALSE(shr->write(shr, HAP_DUMMY_HAPPENING));
    EXPECT_TRUE(stream.log.empty());
    EXPECT_EQ(event(REG_STAT_QUES), 0);
}

// An error of a happening and text is held while it waits unread, also with
// its text wrapped round the ring's end; another text, another happening or
// the overflow entry of its happening is not it.
TEST_F(ScpiStatus, HoldsAnErrorOfItsHappeningAndTextUntilItIsRead) {
    const string wanted = "Use GPIB connectivity to access this language!";
    EXPECT_FALSE(shr->holdsError(shr, hap_systemError, wanted.c_str())) << "empty";
    // Five entries follow: two long ones, the text under another happening, another text under the
    // right happening, and last the wanted pair. Both parts have to match in one entry.
    for (int i = 0; i < 2; ++i) shr->writeString(shr, hap_argOutOfRange, "%s", string(140, 'x').c_str());
    shr->writeString(shr, hap_argOutOfRange, "%s", wanted.c_str());
    shr->writeString(shr, hap_systemError, "%s", "another text");
    EXPECT_FALSE(shr->holdsError(shr, hap_systemError, wanted.c_str())) << "other happening or text";
    shr->writeString(shr, hap_systemError, "%s", wanted.c_str());
    EXPECT_TRUE(shr->holdsError(shr, hap_systemError, wanted.c_str()));
    // Four reads take out what stands before the matching entry.
    for (int i = 0; i < 4; ++i) next();
    EXPECT_TRUE(shr->holdsError(shr, hap_systemError, wanted.c_str())) << "the last one waits";
    next();
    EXPECT_FALSE(shr->holdsError(shr, hap_systemError, wanted.c_str())) << "read";

    HrScpiHandle* h = open();
    parkRingPointers(h);   // the second text wraps round the ring's end
    // From 987, 20 characters and a terminator lead to 1008. The 15 bytes left cannot hold the 46
    // characters of the wanted text, so it is split over the ring's end.
    h->writeString(h, hap_argOutOfRange, "%s", string(20, 'y').c_str());
    h->writeString(h, hap_systemError, "%s", wanted.c_str());
    ASSERT_EQ(h->errorQueue[h->errQueHead].flags, HRSCPI_TEXT_WRAPPED);
    EXPECT_TRUE(h->holdsError(h, hap_systemError, wanted.c_str()));
    EXPECT_FALSE(h->holdsError(h, hap_systemError, wanted.substr(0, 20).c_str())) << "a part of it";
    h->cls(h);
    EXPECT_FALSE(h->holdsError(h, hap_systemError, wanted.c_str())) << "cleared";

    while (count() < shr->info->queue_size - 1) shr->writeString(shr, hap_argOutOfRange, "%s", "fill");
    // One place was left, so this report becomes the overflow entry. Such an entry keeps the
    // happening but no longer stands for the error itself.
    shr->writeString(shr, hap_systemError, "%s", wanted.c_str());
    EXPECT_FALSE(shr->holdsError(shr, hap_systemError, wanted.c_str())) << "the overflow entry is not it";
    EXPECT_FALSE(shr->holdsError(nullptr, hap_systemError, wanted.c_str()));
    EXPECT_FALSE(shr->holdsError(shr, hap_systemError, nullptr));
}

TEST_F(ScpiStatus, SparesAndAbsentHandles) {
    EXPECT_EQ(shr->getRev(shr), 312);
    EXPECT_EQ(shr->_pOlYsPaRe1_(shr), hap_systemError);
    EXPECT_EQ(shr->_mOdUlEsPaRe16_(shr), hap_systemError);
    // A null handle gives hap_fail or a neutral value such as null, 0 or false, according to the
    // return type.
    EXPECT_EQ(shr->readQueue(nullptr, 10, nullptr, nullptr, nullptr), hap_fail);
    EXPECT_EQ(shr->cls(nullptr), hap_fail);
    EXPECT_EQ(shr->enable(nullptr, REG_STAT_QUES, 1), hap_fail);
    EXPECT_EQ(shr->getHapErrorText(nullptr, hap_OK), nullptr);
    EXPECT_EQ(shr->convertHap(nullptr, hap_argOutOfRange), 0);
    EXPECT_FALSE(shr->specialAction(nullptr, hap_EOF));
    EXPECT_EQ(shr->registerHandle(shr, "other", nullptr), hap_fail);
    EXPECT_EQ(shr->registerFunction(shr, "verbose", nullptr, nullptr), hap_fail);
    EXPECT_EQ(shr->getFunction(shr, "verbose", nullptr), nullptr);
}

// ---- registers and the status byte ----------------------------------------------------------

TEST_F(ScpiStatus, TransitionFiltersDecideWhichEdgesBecomeEvents) {
    struct Case {
        const char* name;
        HrScpi_Register reg;
        Qzl_Happening set;  // _COND_SET; +1 is _COND_CLR
        Qzl_UInt16 mask;
        bool riseEvent, fallEvent;
    };
    // The word in the name is the bit: THREE gives 1 << 3 = 0x8 and FOURTEEN gives 0x4000. Channel
    // A, the device and the ulf register pass only rising edges by default, the others both.
    const Case cases[] = {
        {"chan A", REG_STAT_QUES_POW_CHANA, HAP_STAT_QUES_POW_CHANA_ONE_COND_SET, 0x2, true, false},
        {"chan B", REG_STAT_QUES_POW_CHANB, HAP_STAT_QUES_POW_CHANB_ONE_COND_SET, 0x2, true, true},
        {"chan D", REG_STAT_QUES_POW_CHAND, HAP_STAT_QUES_POW_CHAND_THREE_COND_SET, 0x8, true, true},
        {"upper", REG_STAT_QUES_POW_UPPER, HAP_STAT_QUES_POW_UPPER_ONE_COND_SET, 0x2, true, true},
        {"device", REG_STAT_DEV, HAP_STAT_DEV_FOURTEEN_COND_SET, 0x4000, true, false},
        {"ulf", REG_STAT_OPER_ULF_SUMM, HAP_STAT_OPER_ULF_SUMM_SIX_COND_SET, 0x40, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shr->write(shr, c.set);
        EXPECT_EQ(cond(c.reg), c.mask);
        EXPECT_EQ(event(c.reg), c.riseEvent ? c.mask : 0);
        shr->write(shr, c.set);  // already set: no second event
        EXPECT_EQ(event(c.reg), 0);
        // This relies on _COND_SET, _COND_CLR and _EVENT having consecutive codes.
        shr->write(shr, static_cast<Qzl_Happening>(c.set + 1));
        EXPECT_EQ(cond(c.reg), 0);
        EXPECT_EQ(event(c.reg), c.fallEvent ? c.mask : 0);
        shr->write(shr, static_cast<Qzl_Happening>(c.set + 2));  // _EVENT sets the bit whatever the filters
        EXPECT_EQ(event(c.reg), c.mask);
    }
}

TEST_F(ScpiStatus, FiltersCanBeChanged) {
    // By default channel A passes rising edges only; the filters are turned round, so now the
    // clear makes the event and the set does not.
    ASSERT_EQ(shr->rise(shr, REG_STAT_QUES_POW_CHANA, 0), hap_OK);
    ASSERT_EQ(shr->fall(shr, REG_STAT_QUES_POW_CHANA, 0x0002), hap_OK);
    Qzl_UInt16 v = 0;
    shr->readRise(shr, REG_STAT_QUES_POW_CHANA, &v);
    EXPECT_EQ(v, 0);
    shr->readFall(shr, REG_STAT_QUES_POW_CHANA, &v);
    EXPECT_EQ(v, 2);
    shr->write(shr, HAP_STAT_QUES_POW_CHANA_ONE_COND_SET);
    EXPECT_EQ(event(REG_STAT_QUES_POW_CHANA), 0);
    shr->write(shr, HAP_STAT_QUES_POW_CHANA_ONE_COND_CLR);
    EXPECT_EQ(event(REG_STAT_QUES_POW_CHANA), 2);
}

TEST_F(ScpiStatus, SummariesRippleToTheStatusByteOnlyThroughEnabledBits) {
    attachStream();
    shr->write(shr, HAP_STAT_QUES_POW_CHANB_TWO_COND_SET);
    // chan B -> power summary bit 2 -> questionable bit 3 (enable 0 by default)
    EXPECT_EQ(cond(REG_STAT_QUES_POW_SUMM), 1u << 2);
    EXPECT_EQ(cond(REG_STAT_QUES), 1u << 3);
    EXPECT_EQ(stream.stb & 0x08, 0);
    // Enabling works on bits already waiting in the event register, so the summary appears without
    // a new happening.
    ASSERT_EQ(shr->enable(shr, REG_STAT_QUES, 1u << 3), hap_OK);
    EXPECT_EQ(stream.stb & 0x08, 0x08);
    // reading the event register drops the summary again
    EXPECT_EQ(event(REG_STAT_QUES), 1u << 3);
    EXPECT_EQ(stream.stb & 0x08, 0);
}

TEST_F(ScpiStatus, PowerOnReachesStatusByteBit5OnlyWhenEnabled) {
    attachStream();
    shr->write(shr, HAP_POWER_ON);
    EXPECT_EQ(stream.stb, 0);
    // The power-on bit 7 is already set; enabling 0x80 afterwards raises bit 5 of the status byte,
    // 0x20. Reading the register clears both.
    ASSERT_EQ(shr->enable(shr, REG_stdEventStatus, 0x80), hap_OK);
    EXPECT_EQ(stream.stb, 0x20);
    EXPECT_EQ(event(REG_stdEventStatus), 0x80);
    EXPECT_EQ(stream.stb, 0);

    shr->write(shr, HAP_POWER_ON);  // enabled beforehand
    EXPECT_EQ(stream.stb, 0x20);
    shr->write(shr, HAP_OPERATION_COMPLETE);
    EXPECT_EQ(event(REG_stdEventStatus), 0x81);

    // Power-on sets bit 7 while only bit 0 is enabled, so nothing reaches the status byte.
    ASSERT_EQ(shr->enable(shr, REG_stdEventStatus, 0x01), hap_OK);
    shr->write(shr, HAP_POWER_ON);
    EXPECT_EQ(stream.stb, 0);
}

TEST_F(ScpiStatus, QueueNotEmptyBitFollowsTheQueue) {
    attachStream();
    shr->write(shr, hap_syntax);
    shr->write(shr, hap_syntax);
    EXPECT_EQ(stream.stb & 0x04, 0x04);
    // One of two errors is still waiting, so the bit has to stay until the second read.
    next();
    EXPECT_EQ(stream.stb & 0x04, 0x04);
    next();
    EXPECT_EQ(stream.stb & 0x04, 0);
    shr->write(shr, HAP_ERROR_QUEUE_NOT_EMPTY_SET);
    EXPECT_EQ(stream.stb & 0x04, 0x04);
    shr->write(shr, HAP_ERROR_QUEUE_NOT_EMPTY_CLR);
    EXPECT_EQ(stream.stb & 0x04, 0);
}

TEST_F(ScpiStatus, WithoutAStreamTheReporterKeepsTheStatusByte) {
    shr->write(shr, hap_syntax);  // queue bit, and command error in the standard event register
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x04);
    // 0xFF without bit 6 (0x40) is 0xBF. The queue bit 0x04 is now enabled and raises the master
    // summary: 0x04 + 0x40 = 0x44.
    EXPECT_EQ(shr->enable(shr, REG_STATUS_BYTE, 0xFF), hap_OK);
    EXPECT_EQ(enabled(REG_STATUS_BYTE), 0xBF);  // bit 6 is never enabled
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x44);   // master summary
    // The command error still waiting in the event register now passes to bit 5, which makes 0x44
    // + 0x20 = 0x64.
    shr->enable(shr, REG_stdEventStatus, 0x20);
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x64);
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x64);   // reading clears nothing
    // Neither 0x04 nor 0x20 is enabled any longer, so the master summary falls and 0x24 remains.
    shr->enable(shr, REG_STATUS_BYTE, 0x10);
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x24);
    next();
    shr->cls(shr);
    EXPECT_EQ(event(REG_STATUS_BYTE), 0);
    EXPECT_EQ(enabled(REG_STATUS_BYTE), 0x10);
}

TEST_F(ScpiStatus, ARegisteredGpibStreamHoldsTheStatusByte) {
    Qzl_UInt16 v = 0xDEAD;
    attachStream();
    EXPECT_EQ(shr->getHandle(shr, "stream"), &stream.head);
    shr->enable(shr, REG_STATUS_BYTE, 0xFF);  // bit 6 is never enabled
    EXPECT_EQ(stream.sre, 0xBF);
    shr->readEnable(shr, REG_STATUS_BYTE, &v);
    EXPECT_EQ(v, 0xBF);
    shr->write(shr, hap_syntax);
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x44);  // queue bit and request service
    stream.stb |= 0x10;                       // the driver's message-available bit
    // 0x44 and 0x10 make 0x54: a bit the driver sets in the stream's byte appears in the reading.
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x54);
}

TEST_F(ScpiStatus, ClearStatusKeepsEnablesAndFilters) {
    attachStream();
    shr->enable(shr, REG_stdEventStatus, 0xFF);
    // The measuring summary arrives at bit 4 of the operation register; enabling it lets the
    // happening below reach 0x80 in the status byte.
    shr->enable(shr, REG_STAT_OPER, 0x0010);
    shr->enable(shr, REG_STATUS_BYTE, 0xA0);
    shr->fall(shr, REG_STAT_DEV, 0x0002);
    shr->write(shr, hap_syntax);
    shr->write(shr, HAP_STAT_OPER_MEAS_SUMM_ONE_COND_SET);
    shr->write(shr, HAP_STAT_DEV_ONE_COND_SET);
    // Queue bit, standard event summary and operation summary. Bit 6 is not in the stream's own
    // byte although 0xA0 enables two of them.
    EXPECT_EQ(stream.stb, 0x04 | 0x20 | 0x80);
    stream.stb |= 0x10;  // the stream's own message-available bit goes too

    ASSERT_EQ(shr->cls(shr), hap_OK);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(stream.stb, 0);
    EXPECT_EQ(event(REG_stdEventStatus), 0);
    EXPECT_EQ(event(REG_STAT_OPER), 0);
    EXPECT_EQ(event(REG_STAT_OPER_MEAS_SUMM), 0);
    EXPECT_EQ(event(REG_STAT_DEV), 0);
    EXPECT_EQ(cond(REG_STAT_OPER_MEAS_SUMM), 0x2);  // conditions stay
    EXPECT_EQ(enabled(REG_stdEventStatus), 0xFF);
    EXPECT_EQ(enabled(REG_STAT_OPER), 0x0010);
    EXPECT_EQ(enabled(REG_STATUS_BYTE), 0xA0);
    Qzl_UInt16 fall = 0;
    shr->readFall(shr, REG_STAT_DEV, &fall);
    EXPECT_EQ(fall, 0x0002);
    EXPECT_EQ(next().number, 0);
}

TEST_F(ScpiStatus, ReadHapCondReportsTheBitsState) {
    // 9 is neither answer, so a call that wrote nothing would be noticed.
    Qzl_UInt16 v = 9;
    // A clear code asks whether the bit is clear and a set code whether it is set: at the start
    // the answers are 1 and 0, after the set the clear code gives 0 and the set code 1.
    shr->readHapCond(shr, HAP_STAT_DEV_ONE_COND_CLR, &v);
    EXPECT_EQ(v, 1);
    shr->readHapCond(shr, HAP_STAT_DEV_ONE_COND_SET, &v);
    EXPECT_EQ(v, 0);
    shr->write(shr, HAP_STAT_DEV_ONE_COND_SET);
    shr->readHapCond(shr, HAP_STAT_DEV_ONE_COND_CLR, &v);
    EXPECT_EQ(v, 0);
    shr->readHapCond(shr, HAP_STAT_DEV_ONE_COND_SET, &v);
    EXPECT_EQ(v, 1);
    // An event, an error and an unknown happening have no condition to ask for; the call still
    // succeeds and answers 0.
    for (Qzl_Happening other : {HAP_STAT_DEV_ONE_EVENT, hap_syntax, Qzl_Happening(243)}) {
        v = 9;
        EXPECT_EQ(shr->readHapCond(shr, other, &v), hap_OK);
        EXPECT_EQ(v, 0);
    }
}

TEST_F(ScpiStatus, RegisterOfAnotherTableIsRefused) {
    // Registers are known by address as well as by number, so an element from elsewhere is
    // refused, and so is null.
    const HrScpi_RegElement stranger = {0, 0, nullptr, 0, 3, 0};  // number 3, not this table's
    Qzl_UInt16 v = 0;
    EXPECT_EQ(shr->enable(shr, &stranger, 1), hap_fail);
    EXPECT_EQ(shr->readEvent(shr, &stranger, &v), hap_fail);
    EXPECT_EQ(shr->rise(shr, nullptr, 1), hap_fail);
    HrScpiHandle* own = open(&ownTable);
    EXPECT_EQ(own->readCond(own, REG_STAT_DEV, &v), hap_fail);  // number 1 of another table
}

TEST_F(ScpiStatus, ErrorNotifyHearsEveryErrorAndTheEmptying) {
    struct Heard {
        std::vector<int> numbers;
        HrScpiHandle* handle = nullptr;
    } heard;
    // The lambda captures nothing, so it converts to the plain pointer type and reaches the test's
    // record through user.
    auto notify = [](HrScpiHandle* h, Qzl_Int16 n, void* user) {
        static_cast<Heard*>(user)->numbers.push_back(n);
        static_cast<Heard*>(user)->handle = h;
    };
    HrScpi_ErrorNotify fn = notify;
    ASSERT_EQ(shr->registerFunction(shr, "errorNotify", fn, &heard), hap_OK);
    void* user = nullptr;
    EXPECT_EQ(shr->getFunction(shr, "errorNotify", &user), fn);
    EXPECT_EQ(user, &heard);
    // One of another type (here a wider error number) is refused and leaves
    // the registered one, which still hears each error with its own pointer.
    void (*wider)(HrScpiHandle*, int, void*) = [](HrScpiHandle*, int, void*) {};
    EXPECT_EQ(shr->registerFunction(shr, "errorNotify", wider, nullptr), hap_fail);
    EXPECT_EQ(shr->getFunction(shr, "errorNotify", &user).get<HrScpi_ErrorNotify>(), fn);
    EXPECT_EQ(user, &heard);

    shr->write(shr, hap_argOutOfRange);
    shr->write(shr, hap_syntax);
    // The first read leaves one error and makes no call; the second empties the queue and is told
    // as 0.
    next();
    next();
    next();  // already empty: no further call
    EXPECT_EQ(heard.numbers, (std::vector<int>{-222, -102, 0}));
    EXPECT_EQ(heard.handle, shr);
}

TEST_F(ScpiStatus, ReportersThroughTheCommonInterface) {
    // The handle also serves as a plain reporter; what is written through it lands in the same
    // queue.
    HrHandle* hr = shr;
    EXPECT_FALSE(hr->writeString(hr, hap_argOutOfRange, "%d dB", 30));
    EXPECT_EQ(next().text, "Data out of range;30 dB");
}

}  // namespace

namespace {

TEST_F(ScpiStatus, CallbacksMayCallBackIntoTheReporter) {
    struct Seen {
        std::vector<int> counts;
    } seen;
    auto notify = [](HrScpiHandle* h, Qzl_Int16, void* user) {
        Qzl_UInt16 n = 0;
        h->getErrorCount(h, &n);  // the reporter's lock is held here: it must be re-entrant
        static_cast<Seen*>(user)->counts.push_back(n);
    };
    HrScpi_ErrorNotify fn = notify;
    shr->registerFunction(shr, "errorNotify", fn, &seen);
    // The callback finds the count already updated: 1 and 2 for the reports, then 0 when the
    // second read empties the queue.
    shr->write(shr, hap_syntax);
    shr->write(shr, hap_syntax);
    next();
    next();
    EXPECT_EQ(seen.counts, (std::vector<int>{1, 2, 0}));
}

// Tasks reporting side by side: every entry keeps its own text, and each
// task's entries keep their order.
HrScpiHandle* shared = nullptr;
int reportingTask(long id, long, long, long, long, long, long, long, long, long) {
    // Three tasks with 9 reports make 27, below the queue's 30, so no entry is lost to an
    // overflow.
    for (int i = 0; i < 9; ++i) {
        shared->writeString(shared, hap_argOutOfRange, "task %ld entry %d", id, i);
        // A delay of 0 ticks gives way to ready tasks of the same priority, so the reports of the
        // tasks can mix.
        taskDelay(0);
    }
    return 0;
}

// Connections side by side: each parser task attaches its own stream, which
// shows the shared summary bits beside its own message-available bit and
// takes its own service-request enable; the GPIB stream shows the summaries too.
struct SecondConnection {
    // The task stores what it reads and the test checks it later; go holds the task between its
    // two reads.
    HrScpiHandle* shr = nullptr;
    RecordingStream stream;
    SEM_ID go = nullptr;
    Qzl_UInt16 enableRead = 0, statusRead = 0;
};
int secondConnectionTask(long arg, long, long, long, long, long, long, long, long, long) {
    // Task arguments are longs, so the address travels as one and has to fit. The object must
    // outlive the task.
    auto* c = reinterpret_cast<SecondConnection*>(arg);
    HrScpiHandle* shr = c->shr;
    // The connection belongs to the calling task: from here on the status byte and its enable mean
    // this task's stream.
    shr->attachConnection(shr, &c->stream.head);
    shr->enable(shr, REG_STATUS_BYTE, 0x04);
    shr->readEnable(shr, REG_STATUS_BYTE, &c->enableRead);
    // Blocks until the test has changed the shared bits, so the read below sees the later state.
    semTake(c->go, WAIT_FOREVER);
    shr->readEvent(shr, REG_STATUS_BYTE, &c->statusRead);
    shr->detachConnection(shr, &c->stream.head);
    return 0;
}

TEST_F(ScpiStatus, EachConnectionHasItsOwnStatusByteOverTheSharedSummaries) {
    RecordingStream gpib;
    ASSERT_EQ(shr->registerHandle(shr, "stream", &gpib.head), hap_OK);
    shr->write(shr, hap_syntax);  // the queue bit, before any connection attaches
    ASSERT_EQ(shr->attachConnection(shr, &stream.head), hap_OK);
    EXPECT_EQ(stream.stb, 0x04);  // handed the summary bits at once
    // This goes to the test task's own stream: its enable becomes 0x20, the second task's is 0x04,
    // and the registered one stays at 0.
    shr->enable(shr, REG_STATUS_BYTE, 0x20);

    SecondConnection second;
    second.shr = shr;
    // Created empty, so the task stops at semTake and the first checks find it attached.
    second.go = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    ASSERT_NE(taskSpawn("tConn", 100, 0, 8000, secondConnectionTask, reinterpret_cast<long>(&second)), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(second.enableRead, 0x04);
    EXPECT_EQ(second.stream.sre, 0x04);
    EXPECT_EQ(stream.sre, 0x20);
    EXPECT_EQ(gpib.sre, 0);

    shr->enable(shr, REG_stdEventStatus, 0x20);  // the command error reaches the summary bit 5
    for (RecordingStream* s : {&stream, &second.stream, &gpib}) EXPECT_EQ(s->stb, 0x24);
    stream.stb |= 0x10;  // this connection's output waits
    // 0x24 with its own 0x10 is 0x34, and the enabled 0x20 adds the master summary 0x40.
    EXPECT_EQ(event(REG_STATUS_BYTE), 0x74);
    // Lets the second task read its byte: 0x24 and, through its enabled 0x04, also 0x40.
    semGive(second.go);
    kernelRunUntilIdle();
    EXPECT_EQ(second.statusRead, 0x64);  // its own byte: no message available

    // The task has detached by now; an unchanged log size proves that later changes are not sent
    // to its stream.
    const size_t seen = second.stream.log.size();
    next();  // the queue empties: bit 2 goes
    EXPECT_EQ(stream.stb, 0x30);
    EXPECT_EQ(gpib.stb, 0x20);
    EXPECT_EQ(second.stream.log.size(), seen);  // detached: no more calls

    // The summaries go, but 0x10 stays in an attached stream, while a stream registered under the
    // name "stream" loses that bit as well.
    shr->cls(shr);
    EXPECT_EQ(stream.stb, 0x10);  // the message-available bit is the connection's own
    EXPECT_EQ(shr->detachConnection(shr, &stream.head), hap_OK);
    shr->write(shr, hap_syntax);
    EXPECT_EQ(stream.stb, 0x10);
    semDelete(second.go);
}

TEST_F(ScpiStatus, AttachingNeedsSerialPollAndRoom) {
    // A vector table without functions offers no serial poll, so its stream is refused.
    STREAMVectors none{};
    STREAM silent{nullptr, &none};
    EXPECT_EQ(shr->attachConnection(shr, &silent), hap_fail);
    EXPECT_EQ(shr->attachConnection(shr, nullptr), hap_fail);
    EXPECT_EQ(shr->attachConnection(nullptr, &stream.head), hap_fail);
    // One task holds one place: attaching again replaces its stream.
    RecordingStream other;
    ASSERT_EQ(shr->attachConnection(shr, &stream.head), hap_OK);
    ASSERT_EQ(shr->attachConnection(shr, &other.head), hap_OK);
    shr->write(shr, hap_syntax);
    EXPECT_EQ(stream.stb, 0);
    EXPECT_EQ(other.stb, 0x04);
}

TEST_F(ScpiStatus, TasksReportSideBySide) {
    // The tasks reach the reporter through this global, which is reset at the end because the
    // handle belongs to this test.
    shared = shr;
    for (long id = 0; id < 3; ++id) ASSERT_NE(taskSpawn("tRep", 100, 0, 8000, reportingTask, id), 0);
    kernelRunUntilIdle();
    ASSERT_EQ(count(), 27);
    int nextOf[3] = {0, 0, 0};
    for (int k = 0; k < 27; ++k) {
        Reply r = next();
        long id = -1;
        int i = -1;
        // A text damaged by another task would not give both numbers. The entry numbers then have
        // to come in order within a task, while the tasks themselves may mix.
        ASSERT_EQ(std::sscanf(r.text.c_str(), "Data out of range;task %ld entry %d", &id, &i), 2) << r.text;
        ASSERT_TRUE(id >= 0 && id < 3);
        EXPECT_EQ(i, nextOf[id]++);
    }
    shared = nullptr;
}

}  // namespace
