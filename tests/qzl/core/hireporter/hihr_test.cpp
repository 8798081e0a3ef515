// Human-interface reporter: storing, packing, discarding, reading, threshold
// and the history instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/hihr.h"
#include "qzl/core/mcat.h"
#include "src/vrex_tabs/hihr_table.h"
#include "src/vrex_tabs/mcat_table.h"

namespace {

// A table of our own: an advisory and an error queue (history-marked) of 20,
// a priority queue of 3, and the history queue of 40.
constexpr Hihr_QueueSemantics advisoryQ = {0, 20, 64, 13, HIHR_CHRONOLOGICAL, HIHR_HEAD, HIHR_DREAD_TRUE, HIHR_PACK_ADJACENT, 0, 2, ", "};
// The leading 1 marks the queue for the history instance: its messages also land in historyQ,
// while queues that start with 0 stay out of it. Of the later values, 20 is the capacity, 64 the
// longest text kept, and ", " joins standard and explanatory text, as in "Save, disk full".
constexpr Hihr_QueueSemantics errorQ = {1, 20, 64, 0, HIHR_CHRONOLOGICAL, HIHR_HEAD, HIHR_DREAD_TRUE, HIHR_PACK_ADJACENT, 1, 2, ", "};
// Three entries are enough to show both the ordering by priority and the discarding. With
// HIHR_DREAD_FALSE even a consuming read leaves the entries in place, and with packing off, equal
// reports would take an entry each.
constexpr Hihr_QueueSemantics priorityQ = {0, 3, 64, 0, HIHR_PRIORITY, HIHR_HEAD, HIHR_DREAD_FALSE, HIHR_PACK_OFF, 2, 2, ", "};
// The -1 stands where the other queues carry their position in queueList, since this queue is not
// in that list.
constexpr Hihr_QueueSemantics historyQ = {0, 40, 64, 0, HIHR_CHRONOLOGICAL, HIHR_HEAD, HIHR_DREAD_FALSE, HIHR_PACK_ADJACENT, -1, 2, ", "};

// The _QUEUE values leave packing and destructive reading to the queue's own settings. The last
// number of the last group is the priority, here 0, so a threshold of 2 removes this report.
constexpr Hihr_ReportData advisory = {MESS_sorrelTitle, &advisoryQ, HIHR_PACK_QUEUE, 0, {0, 0, 0, HIHR_DREAD_QUEUE}, {7, 0, 0, 0}};
constexpr Hihr_ReportData error = {MESS_Save, &errorQ, HIHR_PACK_QUEUE, 0, {0, 0, 0, HIHR_DREAD_QUEUE}, {0, 0, 0, 5}};
// Without standard text the stored message is the explanatory text alone. HIHR_PACK_OFF is set on
// the report itself and differs from errorQ, which packs adjacent entries.
constexpr Hihr_ReportData bare = {MESS_stringNull, &errorQ, HIHR_PACK_OFF, 0, {0, 0, 0, HIHR_DREAD_TRUE}, {0, 0, 0, 5}};
// The 1 before the group of zeros is what drops the explanatory text: a report with "ignored" is
// stored as just "Save".
constexpr Hihr_ReportData fixed = {MESS_Save, &errorQ, HIHR_PACK_OFF, 1, {0, 0, 0, HIHR_DREAD_TRUE}, {0, 0, 0, 5}};
// The three reports for priorityQ differ only in their last number, the priority: 1, 2 and 3.
constexpr Hihr_ReportData low = {MESS_stringNull, &priorityQ, HIHR_PACK_QUEUE, 0, {0, 0, 0, HIHR_DREAD_FALSE}, {0, 0, 0, 1}};
constexpr Hihr_ReportData mid = {MESS_stringNull, &priorityQ, HIHR_PACK_QUEUE, 0, {0, 0, 0, HIHR_DREAD_FALSE}, {0, 0, 0, 2}};
constexpr Hihr_ReportData high = {MESS_stringNull, &priorityQ, HIHR_PACK_QUEUE, 0, {0, 0, 0, HIHR_DREAD_FALSE}, {0, 0, 0, 3}};

// A code takes effect through its entry in rows. One without a row, such as 200 in
// UnknownCodesAndRegistries, stores nothing and is not counted as a failure.
enum : Qzl_Happening { H_ADVISORY = 1, H_ERROR, H_CLEAR, H_DELETE, H_CLEAR_HISTORY, H_BARE, H_FIXED, H_LOW, H_MID, H_HIGH };

// The tag in the base part must agree with the struct used, because a row refers to every kind of
// action in the same way.
constexpr Hihr_HapActionAdd addAdvisory = {{nullptr, HIHR_ADD}, &advisory};
constexpr Hihr_HapActionAdd addError = {{nullptr, HIHR_ADD}, &error};
// Clearing names a whole queue, whereas the delete below names a single report's data.
constexpr Hihr_HapActionClear clearError = {{nullptr, HIHR_CLEAR}, &errorQ};
constexpr Hihr_HapActionDelete deleteError = {{nullptr, HIHR_DELETE}, &error};
constexpr Hihr_HapActionClearHistory clearHistory = {{nullptr, HIHR_CLEAR_HISTORY}};
constexpr Hihr_HapActionAdd addBare = {{nullptr, HIHR_ADD}, &bare};
constexpr Hihr_HapActionAdd addFixed = {{nullptr, HIHR_ADD}, &fixed};
constexpr Hihr_HapActionAdd addLow = {{nullptr, HIHR_ADD}, &low};
constexpr Hihr_HapActionAdd addMid = {{nullptr, HIHR_ADD}, &mid};
constexpr Hihr_HapActionAdd addHigh = {{nullptr, HIHR_ADD}, &high};

constexpr Hihr_HapSemantics rows[] = {
    {H_ADVISORY, &addAdvisory}, {H_ERROR, &addError}, {H_CLEAR, &clearError}, {H_DELETE, &deleteError},
    {H_CLEAR_HISTORY, &clearHistory}, {H_BARE, &addBare}, {H_FIXED, &addFixed}, {H_LOW, &addLow},
    {H_MID, &addMid}, {H_HIGH, &addHigh},
};
// The reporter reaches the rows through these pointers, so a new row also needs an entry here and
// a higher numberOfHaps in makeTable.
constexpr const Hihr_HapSemantics* rowList[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4],
                                                &rows[5], &rows[6], &rows[7], &rows[8], &rows[9]};
// The position in this list is what getIndex returns, 1 for errorQ. The history queue is left out
// and hangs on historyQSem instead; a normal instance refuses to read it.
constexpr const Hihr_QueueSemantics* queueList[] = {&advisoryQ, &errorQ, &priorityQ};

Qzl_Int32 revisionOf(const Hihr_Info* t) { return t->_moduleRevNumber_; }

// Builds a table around the shared rows and queues; only the revision varies, so that a test can
// make one that hihr_open refuses. The value initialization leaves timeStampSize at 0, which means
// no stamps until a test sets it.
Hihr_Info makeTable(Qzl_Int32 revision) {
    Hihr_Info t{};
    t.getRev = revisionOf;
    t.numberOfQueues = 3;
    t.historyQSem = &historyQ;
    t.queueSemArray = queueList;
    t.numberOfHaps = 10;
    t.hapSemArray = rowList;
    t._moduleRevNumber_ = revision;
    t._qzlRevNumber_ = QZL_REV_NUMBER;
    return t;
}
// 311 is a revision hihr_open accepts; OpenChecksRevisionAndBehaviour shows 411 being refused.
const Hihr_Info table = makeTable(311);

// One queue entry in a form that compares and prints as a value, so a whole queue can be checked
// against a literal list in a single expectation.
struct Message {
    Qzl_Happening hap;
    std::string text;
    int packCount;
    bool operator==(const Message&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Message;
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& o, const Message& m) {
    return o << "{" << m.hap << ", \"" << m.text << "\", " << m.packCount << "}";
}

// Keeps a normal and a history instance open over the same table, so one report can be followed
// into both.
class HihrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the memory manager is passed to the catalogue and the reporters, and
        // the catalogue must be open before open() registers it with each reporter.
        kernelInit(KernelClock::Virtual);
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        mcat = mcat_open(mgr, inst_mcat);
        ASSERT_NE(mcat, nullptr);
        hihr = open(HIHR_NORMAL);
        hist = open(HIHR_HISTBUFF);
    }
    void TearDown() override {
        // Reporters go first because they hold the catalogue's handle, and the memory manager goes
        // after everything opened from it.
        for (Hihr_Handle* h : opened) h->close(h);
        mcat->close(mcat);
        mgr->close(mgr);
        kernelShutdown();
    }
    // Opens a reporter, notes it for TearDown and gives it the catalogue, from which the standard
    // texts come. Callers must not close the result themselves. A failure is recorded without
    // ending the test, so callers that pass their own table check for null.
    Hihr_Handle* open(Hihr_Behavior behaviour, const Hihr_Info* t = &table) {
        Hihr_Handle* h = hihr_open(mgr, t, behaviour);
        EXPECT_NE(h, nullptr);
        if (h == nullptr) return nullptr;
        opened.push_back(h);
        EXPECT_EQ(h->registerHandle(h, "mcatHandle", mcat), hap_OK);
        return h;
    }
    // Every reporter of the pair receives the happening, as through the tee.
    bool report(Qzl_Happening hap, const char* text = "") {
        // Both calls are made before their results are joined; writing || between the calls would
        // skip the history instance whenever the normal one returned true. True means a message
        // was lost, as when a full queue turns the new one away.
        bool a = hihr->writeString(hihr, hap, "%s", text);
        bool b = hist->writeString(hist, hap, "%s", text);
        return a || b;
    }
    // Returns the whole queue from its head. By default it uses the debug read, which leaves the
    // queue as it was; with consume set it uses the ordinary read, which removes entries if the
    // queue is read destructively.
    std::vector<Message> look(Hihr_Handle* h, const Hihr_QueueSemantics* q, bool consume = false) {
        // 64 entries exceed the largest queue of the test table, 40, and 65 characters hold its
        // longest text of 64 with a terminator, so the read cannot stop early for lack of room.
        Hihr_HapReadInfo info[64];
        char buffer[64 * 65];
        Hihr_QueSize n = 0;
        // Starts at a value no queue here uses, so the check below fails if the read does not set
        // it.
        Hihr_DisplayStyle style = -1;
        Hihr_ReadState s = consume ? h->read(h, info, buffer, sizeof buffer, 0, 64, q, &n, nullptr, &style)
                                   : hihr_debug_read(h, info, buffer, sizeof buffer, 0, 64, q, &n, nullptr, &style);
        EXPECT_EQ(s, HIHR_OK);
        EXPECT_EQ(style, q->displayStyle);
        std::vector<Message> out;
        // The texts are copied into strings because info and buffer end with this call.
        for (int i = 0; i < n; ++i) out.push_back({info[i].hap, info[i].hapString, info[i].packCount});
        return out;
    }

    MemoryHandle mgr = nullptr;
    Mcat_Handle* mcat = nullptr;
    Hihr_Handle* hihr = nullptr;
    Hihr_Handle* hist = nullptr;
    std::vector<Hihr_Handle*> opened;
};

TEST_F(HihrTest, SameErrorWithSameTextPacksIntoOneEntry) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(report(H_ERROR, "disk full"));
    EXPECT_EQ(look(hihr, &errorQ), (std::vector<Message>{{H_ERROR, "Save, disk full", 3}}));

    // Only neighbours are packed. The second "a" gets its own entry because "b" lies between it
    // and the first, and "a" after "disk full" differs in text.
    for (const char* text : {"a", "b", "a"}) report(H_ERROR, text);
    EXPECT_EQ(look(hihr, &errorQ),
              (std::vector<Message>{{H_ERROR, "Save, disk full", 3}, {H_ERROR, "Save, a", 1},
                                    {H_ERROR, "Save, b", 1}, {H_ERROR, "Save, a", 1}}));
}

TEST_F(HihrTest, TwentyFirstMessageDropsTheOldest) {
    // The numbers 0 to 20 make 21 messages for 20 places, so "Save, 0" is discarded at the head.
    // Losing an old message is no failure: report still returns false.
    for (int i = 0; i < 21; ++i) EXPECT_FALSE(report(H_ERROR, std::to_string(i).c_str()));
    std::vector<Message> got = look(hihr, &errorQ);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got.front().text, "Save, 1");
    EXPECT_EQ(got.back().text, "Save, 20");
}

TEST_F(HihrTest, TextConstruction) {
    struct Case {
        Qzl_Happening hap;
        std::string custom, stored;
    } cases[] = {
        {H_ERROR, "", "Save"},                          // nothing to explain: no separator
        {H_BARE, "detail", "detail"},                   // no standard text: no separator
        {H_FIXED, "ignored", "Save"},                   // the report keeps no explanatory text
        {H_BARE, std::string(100, 'x'), std::string(64, 'x')},  // cut to the queue's longest text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        // Empties the error queue so that each case is judged by exactly one entry.
        report(H_CLEAR);
        report(c.hap, c.custom.c_str());
        std::vector<Message> got = look(hihr, &errorQ);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.stored);
    }
}

TEST_F(HihrTest, TooSmallBufferStopsTheReadAfterWhatFits) {
    report(H_ERROR, "first");
    report(H_ERROR, "second");
    // "Save, first" takes 11 characters and a terminator, 12 of the 20 bytes. The 8 left are too
    // few for the 13 that "Save, second" needs.
    Hihr_HapReadInfo info[4];
    char buffer[20];  // "Save, first" and its terminator fit, "Save, second" no more
    Hihr_QueSize n = -1;
    Hihr_DisplayStyle style;
    EXPECT_EQ(hihr->read(hihr, info, buffer, sizeof buffer, 0, 4, &errorQ, &n, nullptr, &style), HIHR_CHAR_BUF_OVERFLOW);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(info[0].hapString, "Save, first");
    EXPECT_EQ(look(hihr, &errorQ), (std::vector<Message>{{H_ERROR, "Save, second", 1}}));  // the first was consumed
}

TEST_F(HihrTest, DebugReadKeepsAndReadConsumesWhatItReturned) {
    for (const char* t : {"a", "b", "c"}) report(H_ERROR, t);
    EXPECT_EQ(look(hihr, &errorQ).size(), 3u);
    EXPECT_EQ(look(hihr, &errorQ).size(), 3u);

    Hihr_HapReadInfo info[2];
    char buffer[200];
    Hihr_QueSize n = 0;
    Hihr_DisplayStyle style;
    // Starts at entry 1 and asks for two, so "b" and "c" are returned and removed from behind "a",
    // which stays.
    EXPECT_EQ(hihr->read(hihr, info, buffer, sizeof buffer, 1, 2, &errorQ, &n, nullptr, &style), HIHR_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(info[0].hapString, "Save, b");
    EXPECT_EQ(look(hihr, &errorQ), (std::vector<Message>{{H_ERROR, "Save, a", 1}}));
    // A queue whose reading is not destructive keeps its messages.
    report(H_LOW);
    EXPECT_EQ(look(hihr, &priorityQ, true).size(), 1u);
    EXPECT_EQ(look(hihr, &priorityQ, true).size(), 1u);
}

TEST_F(HihrTest, HistoryKeepsMarkedQueuesAndIgnoresClearAndDelete) {
    report(H_ADVISORY, "note");
    report(H_ERROR, "e1");
    report(H_CLEAR);
    report(H_ERROR, "e2");
    report(H_DELETE);
    EXPECT_TRUE(look(hihr, &errorQ).empty());
    EXPECT_EQ(look(hihr, &advisoryQ), (std::vector<Message>{{H_ADVISORY, "sorrel, note", 1}}));
    // Both errors are still here although the normal instance cleared the first and deleted the
    // second. The advisory is missing because its queue is not marked for history.
    EXPECT_EQ(look(hist, &historyQ, true),
              (std::vector<Message>{{H_ERROR, "Save, e1", 1}, {H_ERROR, "Save, e2", 1}}));
    EXPECT_EQ(look(hist, &historyQ).size(), 2u);  // the history is never consumed by reading

    report(H_CLEAR_HISTORY);
    EXPECT_TRUE(look(hist, &historyQ).empty());
    EXPECT_EQ(look(hihr, &advisoryQ).size(), 1u);  // the normal instance ignores it
}

TEST_F(HihrTest, QueueChecksOfRead) {
    Hihr_HapReadInfo info[1];
    char buffer[80];
    Hihr_QueSize n;
    Hihr_DisplayStyle style;
    // Each call spoils one argument of an otherwise valid read, so the result can be tied to that
    // argument.
    EXPECT_EQ(hihr->read(nullptr, info, buffer, 80, 0, 1, &errorQ, &n, nullptr, &style), HIHR_BAD_HANDLE);
    EXPECT_EQ(hihr->read(hihr, nullptr, buffer, 80, 0, 1, &errorQ, &n, nullptr, &style), HIHR_PARAMETER_ERROR);
    EXPECT_EQ(hihr->read(hihr, info, buffer, 80, 0, 1, nullptr, &n, nullptr, &style), HIHR_QUEUE_ID_ERROR);
    // A queue belongs to one kind of instance: the normal one refuses the history queue here, and
    // the history one refuses errorQ next.
    EXPECT_EQ(hihr->read(hihr, info, buffer, 80, 0, 1, &historyQ, &n, nullptr, &style), HIHR_QUEUE_ID_ERROR);
    EXPECT_EQ(hist->read(hist, info, buffer, 80, 0, 1, &errorQ, &n, nullptr, &style), HIHR_QUEUE_ID_ERROR);
    EXPECT_EQ(hihr->read(hihr, info, buffer, 0, 0, 1, &errorQ, &n, nullptr, &style), HIHR_PARAMETER_ERROR);
    // A start of 21 lies beyond the queue's 20 entries.
    EXPECT_EQ(hihr->read(hihr, info, buffer, 80, 21, 1, &errorQ, &n, nullptr, &style), HIHR_PARAMETER_ERROR);
    EXPECT_EQ(hihr->read(hihr, info, buffer, 80, 0, 1, &errorQ, nullptr, nullptr, &style), HIHR_PARAMETER_ERROR);
}

TEST_F(HihrTest, PriorityQueueOrdersAndDiscards) {
    report(H_MID, "m");
    report(H_HIGH, "h");
    report(H_LOW, "l");
    EXPECT_EQ(look(hihr, &priorityQ),
              (std::vector<Message>{{H_HIGH, "h", 1}, {H_MID, "m", 1}, {H_LOW, "l", 1}}));
    // Full, discarding at the head: the head goes unless the new message is above it.
    EXPECT_FALSE(report(H_HIGH, "h2"));
    // Traced from h, m, l: "h2" only equals the head "h", so "h" goes and h2, m, l remain. Then
    // "m2" pushes out "h2", leaving m, m2, l. "h3" has priority 3 against 2 at the head, so it is
    // itself turned away and report returns true.
    EXPECT_FALSE(report(H_MID, "m2"));
    EXPECT_TRUE(report(H_HIGH, "h3"));
    EXPECT_EQ(look(hihr, &priorityQ),
              (std::vector<Message>{{H_MID, "m", 1}, {H_MID, "m2", 1}, {H_LOW, "l", 1}}));
}

TEST_F(HihrTest, ThresholdKeepsOutAndRemovesLowerPriorities) {
    int updates = 0;
    // The lambda captures nothing and counts through cargo, so the unary plus below can turn it
    // into a plain function pointer of the exact type that registerFunction checks.
    auto counter = [](Hihr_Handle*, const Hihr_QueueSemantics*, void* cargo) { ++*static_cast<int*>(cargo); };
    ASSERT_EQ(hihr->registerFunction(hihr, "update", +counter, &updates), hap_OK);
    EXPECT_EQ(updates, 3);  // once for every queue at registration
    // An update of another type is refused before it could be called, and
    // the registered one stays.
    void (*noQueue)(Hihr_Handle*, void*) = [](Hihr_Handle*, void*) {};
    EXPECT_EQ(hihr->registerFunction(hihr, "update", noQueue, nullptr), hap_fail);
    EXPECT_EQ(hihr->registerFunction(hihr, "update", +[](void*, void*) {}, nullptr), hap_fail);
    EXPECT_EQ(updates, 3);
    void* cargo = nullptr;
    EXPECT_EQ(hihr->getFunction(hihr, "update", &cargo).get<Hihr_UpdateFunction>(), +counter);
    EXPECT_EQ(cargo, &updates);
    report(H_LOW, "l");
    report(H_HIGH, "h");
    report(H_ADVISORY, "a");  // priority 0
    // Drops the calls counted so far, so that only those made by setThreshold are seen.
    updates = 0;
    // Entries below 2 go: "l" with priority 1 and the advisory with 0. "h" with 3 stays, and the
    // error queue was empty, so it gets no update.
    EXPECT_EQ(hihr->setThreshold(hihr, 2), hap_OK);
    EXPECT_EQ(updates, 2);  // the priority queue and the advisory queue lost entries
    EXPECT_EQ(look(hihr, &priorityQ), (std::vector<Message>{{H_HIGH, "h", 1}}));
    EXPECT_TRUE(look(hihr, &advisoryQ).empty());
    EXPECT_FALSE(hihr->writeString(hihr, H_LOW, "%s", "x"));  // below the threshold: not stored, no failure
    EXPECT_EQ(look(hihr, &priorityQ).size(), 1u);
    EXPECT_EQ(hihr->setThreshold(hihr, 0), hap_OK);
    Hihr_Priority p = -1;
    EXPECT_EQ(hihr->getThreshold(hihr, &p), hap_OK);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(look(hihr, &priorityQ).size(), 1u);  // lowering removes nothing
}

TEST_F(HihrTest, UnknownCodesAndRegistries) {
    for (Qzl_Happening hap : {hap_OK, hap_hapReported, Qzl_Happening(200)}) EXPECT_FALSE(report(hap, "x"));
    EXPECT_TRUE(look(hihr, &errorQ).empty());
    EXPECT_EQ(hihr->registerHandle(hihr, "other", mcat), hap_fail);
    EXPECT_EQ(hihr->getHandle(hihr, "mcatHandle"), mcat);
    // A table without time stamps takes no stamping function, even one of the right type.
    EXPECT_EQ(hihr->registerFunction(hihr, "timeStamp", +[](void*, void*) {}, nullptr), hap_fail);
    EXPECT_EQ(hihr->registerFunction(hihr, "sound", nullptr, nullptr), hap_fail);
    EXPECT_EQ(hihr->getIndex(hihr, &errorQ), 1);
    EXPECT_EQ(hihr->getIndex(hihr, nullptr), -2);
    // Without a catalogue the catalogue variants store nothing and fail.
    Hihr_Handle* bareHihr = hihr_open(mgr, &table, HIHR_NORMAL);
    // This reporter was opened without the fixture's open(), so it has no catalogue and TearDown
    // does not know it; the test has to close it.
    ASSERT_NE(bareHihr, nullptr);
    EXPECT_TRUE(bareHihr->writeMcatString(bareHihr, H_ERROR, MESS_Save));
    bareHihr->close(bareHihr);
}

TEST_F(HihrTest, OpenChecksRevisionAndBehaviour) {
    const Hihr_Info other = makeTable(411);
    EXPECT_EQ(hihr_open(mgr, &other, HIHR_NORMAL), nullptr);
    // The value 2 names neither behaviour, and an unknown behaviour gives no handle.
    EXPECT_EQ(hihr_open(mgr, &table, static_cast<Hihr_Behavior>(2)), nullptr);
    Hihr_Info noHistory = makeTable(311);
    // A history instance has nowhere to store without this queue, so opening one must fail.
    noHistory.historyQSem = nullptr;
    EXPECT_EQ(hihr_open(mgr, &noHistory, HIHR_HISTBUFF), nullptr);
    EXPECT_EQ(hihr->getRev(hihr), 311);
}

// With time stamps: the first report stamps the first half, every pack the
// second; a read hands both over.
TEST_F(HihrTest, TimeStampsOfFirstAndLastReport) {
    Hihr_Info stamped = makeTable(311);
    // The size of one stamp in bytes. It must match the Qzl_UInt32 that the stamping function
    // copies into the slot.
    stamped.timeStampSize = 4;
    Hihr_Handle* h = open(HIHR_NORMAL, &stamped);
    ASSERT_NE(h, nullptr);
    // Static, so the lambda below can read it without a capture and still convert to a function
    // pointer.
    static Qzl_UInt32 now = 100;
    auto stamp = [](void* slot, void*) { std::memcpy(slot, &now, sizeof now); };
    Hihr_UpdateFunction anUpdate = [](Hihr_Handle*, const Hihr_QueueSemantics*, void*) {};
    EXPECT_EQ(h->registerFunction(h, "timeStamp", anUpdate, nullptr), hap_fail);
    EXPECT_EQ(h->getFunction(h, "timeStamp", nullptr), nullptr);
    ASSERT_EQ(h->registerFunction(h, "timeStamp", +stamp, nullptr), hap_OK);
    h->writeString(h, H_ERROR, "%s", "x");
    now = 200;
    h->writeString(h, H_ERROR, "%s", "x");
    now = 300;
    h->writeString(h, H_ADVISORY, "%s", "y");
    Hihr_HapReadInfo info[2];
    char buffer[200];
    // Two stamps for each of the two entries the read may return.
    Qzl_UInt32 stamps[4] = {};
    Hihr_QueSize n = 0;
    Hihr_DisplayStyle style;
    ASSERT_EQ(h->read(h, info, buffer, sizeof buffer, 0, 2, &errorQ, &n, stamps, &style), HIHR_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(info[0].packCount, 2);
    EXPECT_EQ(stamps[0], 100u);
    EXPECT_EQ(stamps[1], 200u);
    ASSERT_EQ(h->read(h, info, buffer, sizeof buffer, 0, 2, &advisoryQ, &n, stamps, &style), HIHR_OK);
    EXPECT_EQ(stamps[0], 300u);
    // The advisory was never packed, so its second half is 0. The array held 200 here from the
    // read before, so this also shows that the read writes both halves.
    EXPECT_EQ(stamps[1], 0u);
}

// The generated table: an argument out of range lands in the error queue
// with its explanatory text only, and in the history.
TEST_F(HihrTest, GeneratedTable) {
    // Both instances are opened on the generated table and closed by TearDown together with the
    // fixture's own pair.
    Hihr_Handle* n = open(HIHR_NORMAL, inst_hihr);
    Hihr_Handle* h = open(HIHR_HISTBUFF, inst_hihr);
    ASSERT_TRUE(n && h);
    EXPECT_EQ(inst_hihr->numberOfQueues, 2);
    EXPECT_FALSE(n->writeString(n, hap_argOutOfRange, "value %d", 5));
    EXPECT_FALSE(h->writeString(h, hap_argOutOfRange, "value %d", 5));
    EXPECT_EQ(look(n, QUE_error_q), (std::vector<Message>{{hap_argOutOfRange, "value 5", 1}}));
    EXPECT_EQ(look(h, QUE_history_q), (std::vector<Message>{{hap_argOutOfRange, "value 5", 1}}));
    EXPECT_TRUE(look(n, QUE_advisory_q).empty());
    EXPECT_EQ(n->stringConstrSize, 129u);
}

}  // namespace
