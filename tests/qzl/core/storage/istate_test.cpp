// Instrument-state vector: element access, change signals, indices, copies,
// region images and registries.
#include <cmath>
#include <cstring>
#include <limits>

#include "qzl/core/os_wrap.h"
#include "storage_fixture.h"

namespace {

// Tally filled by countSignal. Tests set calls back to 0 before the step they measure, but last is
// not reset and keeps the latest descriptor.
struct SignalLog {
    int calls = 0;
    const Is_IdStruct* last = nullptr;
};

// The parameter comes back as the untyped pointer given at registration, so whoever registers this
// function must pass a SignalLog that outlives the registration.
void countSignal(Is_Handle, const Is_IdStruct* d, void* parameter) {
    auto* log = static_cast<SignalLog*>(parameter);
    ++log->calls;
    log->last = d;
}

class IstateTest : public StateFixture {
protected:
    void SetUp() override {
        StateFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the next line could use a handle that was never set up.
        if (HasFatalFailure()) return;
        ASSERT_EQ(is->registerFunction(is, "istateSignal", countSignal, &log),
                  hap_OK);
    }
    // T must be the C type of the element. The call passes the descriptor's own type code, so the
    // type check in safeRead cannot notice a wrong T. A refused read is recorded as a test failure
    // and returns a zeroed T.
    template <typename T>
    T read(const Is_IdStruct* d, Is_Index index = 0) {
        T v{};
        EXPECT_EQ(is->safeRead(is, d, &v, index, d->type), hap_OK);
        return v;
    }
    SignalLog log;
};

TEST_F(IstateTest, ReadsGeneratedDefaults) {
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 13);
    EXPECT_EQ(read<Qzl_UInt8>(IST_backlight_intensity), 80);
    EXPECT_EQ(read<Qzl_Boolean>(IST_pavo_SystemHardkey_comms_dhcp), 1);
    EXPECT_EQ(read<Qzl_Float64>(IST_pavo_SystemHardkey_comms_xMax), 300.0);
    EXPECT_EQ(read<Qzl_Float64>(IST_final_measurement, 3), -9.91e+37);
    EXPECT_EQ(read<Qzl_Float32>(IST_dorritPathGain, 1), 2400.0f);
    EXPECT_EQ(read<Qzl_Int32>(IST_sensor_zero_lower_ChA, 6), 113794);
    EXPECT_EQ(read<Qzl_Int32>(IST_sensor_zero_upper_ChB, 7), -11530);
    EXPECT_EQ(read<Qzl_UInt32>(IST_sensor_cal_offset_ChA, 0), 719036886u);
    // Elements 4 and 5 of one array differ, so defaults are held per element and not once per
    // array.
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_calc_feedChannel, 4), 0);
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_calc_feedChannel, 5), 1);
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_ddtTokens, 0), 2);
    EXPECT_EQ(read<Qzl_Int16>(IST_std_xDivisionsInt16), 0);
    EXPECT_EQ(read<Qzl_Int64>(IST_std_freqMult64).lsh, 0u);
    char text[80];
    // Strings are read by their own type code 15 into a buffer wider than the element. This
    // default has 14 characters, which with the NUL fills the 15 bytes that getSize reports for
    // it.
    ASSERT_EQ(is->safeRead(is, IST_lanHostNameStr, text, 0, 15), hap_OK);
    EXPECT_STREQ(text, "C-K2204A-?????");
    ASSERT_EQ(is->safeRead(is, IST_calc_math_expr, text, 3, 15), hap_OK);
    EXPECT_STREQ(text, "(SENS2)");
    ASSERT_EQ(is->safeRead(is, IST_det_identity, text, 0, 15), hap_OK);
    EXPECT_STREQ(text, "Kesto");
    ASSERT_EQ(is->safeRead(is, IST_secure_blank_act_passwd, text, 0, 15), hap_OK);
    EXPECT_STREQ(text, "");
}

TEST_F(IstateTest, WriteSignalsOnlyRealChanges) {
    // 13 is the generated default, so the first write stores an equal value: it succeeds but must
    // not signal.
    Qzl_Int32 v = 13;
    EXPECT_EQ(is->safeWrite(is, IST_qvibAddress, &v, 0, 2), hap_OK);
    EXPECT_EQ(log.calls, 0);
    v = 7;
    EXPECT_EQ(is->safeWrite(is, IST_qvibAddress, &v, 0, 2), hap_OK);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, IST_qvibAddress);
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 7);
}

// Change detection follows numeric equality, not the bit pattern. The two zeros differ in bits yet
// count as equal, while NaN never equals itself, so NaN over NaN counts as a change.
TEST_F(IstateTest, FloatsCompareAsNumbers) {
    const Qzl_Float64 nan = std::numeric_limits<Qzl_Float64>::quiet_NaN();
    const struct {
        const char* what;
        Qzl_Float64 stored, written;
        bool changes;
    } cases[] = {
        {"-0 over +0", 0.0, -0.0, false},
        {"+0 over -0", -0.0, 0.0, false},
        {"NaN over NaN", nan, nan, true},
        {"1 over NaN", nan, 1.0, true},
        {"equal", 2.5, 2.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this detour, storing -0.0 while the element holds 0.0 would itself be skipped as
        // an equal write, and the "+0 over -0" case would start from the wrong sign.
        const Qzl_Float64 other = 7.0;  // so that the stored value really gets stored
        ASSERT_EQ(is->safeWrite(is, IST_editTableCf, &other, 0, 10), hap_OK);
        ASSERT_EQ(is->safeWrite(is, IST_editTableCf, &c.stored, 0, 10), hap_OK);
        // The two preparing writes may signal as well, so the count starts again just before the
        // write under test.
        log.calls = 0;
        ASSERT_EQ(is->safeWrite(is, IST_editTableCf, &c.written, 0, 10), hap_OK);
        EXPECT_EQ(log.calls, c.changes ? 1 : 0);
        if (!c.changes) {
            // The signs must match because an equal write leaves the old bits in place: after -0.0
            // over 0.0 the element still reads as +0.0. A plain comparison could not tell the two
            // apart.
            EXPECT_EQ(std::signbit(read<Qzl_Float64>(IST_editTableCf)), std::signbit(c.stored));
        }
    }
    Qzl_Float32 z = -0.0f;  // the same with 32-bit floats (ccdf_max defaults to 50)
    Qzl_Float32 fifty = 50.0f;
    log.calls = 0;
    // Writing the default again is the equal case for type 9; the -0.0 that follows differs from
    // 50 and gives the one signal.
    is->safeWrite(is, IST_ccdf_max, &fifty, 1, 9);
    EXPECT_EQ(log.calls, 0);
    is->safeWrite(is, IST_ccdf_max, &z, 1, 9);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(IstateTest, LongStringIsCutWithNul) {
    const char* longText = "ABCDEFGHIJKLMNOPQRST";  // 20 characters into 16
    // Text that is too long is not an error. The write returns hap_OK, keeps 15 characters plus
    // the NUL, and signals once.
    ASSERT_EQ(is->safeWrite(is, IST_lanDomainNameStr, longText, 0, 15), hap_OK);
    EXPECT_EQ(log.calls, 1);
    char text[16];
    // With the buffer full of 'x', the NUL in the last place can only have come from the read.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(is->safeRead(is, IST_lanDomainNameStr, text, 0, 15), hap_OK);
    EXPECT_EQ(std::string(text, 16), std::string("ABCDEFGHIJKLMNO") + '\0');
    // a shorter text clears the rest of the element
    ASSERT_EQ(is->safeWrite(is, IST_lanDomainNameStr, "ab", 0, 15), hap_OK);
    // The element is looked at in the group's memory, because a string read could hide leftovers
    // after the first NUL. A plain region image carries these group bytes as they are, so an old
    // tail "CDEF..." would be saved along with "ab".
    Bytes g = live(GROUP_nvramFPGroup);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&g[IST_lanDomainNameStr->offset]), 16),
              std::string("ab") + std::string(14, '\0'));
}

TEST_F(IstateTest, BadAccessesFailWithoutTouchingMemory) {
    Bytes before = live(GROUP_nvramFPGroup);
    Qzl_Int32 v = 99;
    // A true copy of a valid descriptor with one field altered, so a refusal can only be due to
    // that field.
    Is_IdStructAPI forged = *static_cast<const Is_IdStructAPI*>(IST_qvibAddress);
    forged.idNumber = 9999;
    // The copied group has the same contents at another address. Comparing contents would let it
    // pass; the access must be refused because this group object is not the one in the table.
    Is_GroupData otherGroup = GROUP_nvramFPGroup;
    Is_IdStructAPI foreign = *static_cast<const Is_IdStructAPI*>(IST_qvibAddress);
    foreign.group = &otherGroup;
    const struct {
        const char* what;
        const Is_IdStruct* d;
        Is_Index index;
        Qzl_Type type;
    } cases[] = {
        {"type mismatch", IST_qvibAddress, 0, 6},
        {"index past a scalar", IST_qvibAddress, 1, 2},
        {"negative index", IST_sense_corr_cset_sel, -1, 5},
        {"index past an array", IST_sense_average_count, 4, 2},
        {"null descriptor", nullptr, 0, 2},
        {"identifier not in the table", &forged, 0, 2},
        {"group not in the table", &foreign, 0, 2},
    };
    // v is the source of each write and the target of each read, so its staying 99 shows that a
    // refused read stores nothing either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is->safeWrite(is, c.d, &v, c.index, c.type), hap_fail);
        EXPECT_EQ(is->safeRead(is, c.d, &v, c.index, c.type), hap_fail);
    }
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(live(GROUP_nvramFPGroup), before);
    EXPECT_EQ(v, 99);
    EXPECT_FALSE(is->validIsid(is, &forged));
    EXPECT_TRUE(is->validIsid(is, IST_qvibAddress));
}

TEST_F(IstateTest, FlatIndices) {
    Qzl_Int16 levels[2];
    // Levels count from 1, as the results show: 2 gives flat index 1. In this array of four, 5 is
    // too high and 0 too low, and both give -1.
    auto sub = [&](Qzl_Int16 a, Qzl_Int16 b = 1) {
        levels[0] = a;
        levels[1] = b;
        return is->calcFlatSubopIndex(is, IST_sense_average_count, reinterpret_cast<Qzl_IntAlignStruct*>(levels));
    };
    EXPECT_EQ(sub(2), 1);
    EXPECT_EQ(sub(5), -1);
    EXPECT_EQ(sub(0), -1);
    // levels[0] is still 0 from the call before, which an array refuses. A scalar ignores the
    // levels and gives 0.
    EXPECT_EQ(is->calcFlatSubopIndex(is, IST_qvibAddress, reinterpret_cast<Qzl_IntAlignStruct*>(levels)), 0);
    // Null levels select the first element, whereas a null handle gives -1.
    EXPECT_EQ(is->calcFlatSubopIndex(is, IST_sense_average_count, nullptr), 0);
    EXPECT_EQ(is->calcFlatSubopIndex(nullptr, IST_sense_average_count, nullptr), -1);
    levels[0] = 2;
    levels[1] = 3;  // 2x4: (2-1)*4 + (3-1)
    EXPECT_EQ(is->calcFlatSubopIndex(is, IST_sense_timeGatingStart, reinterpret_cast<Qzl_IntAlignStruct*>(levels)), 6);

    // Here the indices count from 0 and their number comes first: in the 2x4 array, 1*4 + 3 = 7.
    // In the next call the first index 2 is already past the range 0 to 1.
    EXPECT_EQ(is->calcFlatIndex(is, IST_sense_timeGatingStart, 2, 1, 3), 7);
    EXPECT_EQ(is->calcFlatIndex(is, IST_sense_timeGatingStart, 2, 2, 0), -1);
    // The number of indices must equal the number of dimensions, so one index into a 2x4 array is
    // refused rather than filled up with zeros.
    EXPECT_EQ(is->calcFlatIndex(is, IST_sense_timeGatingStart, 1, 1), -1);
    // A scalar has no flat index here, even with no indices given, unlike calcFlatSubopIndex,
    // which returns 0 for it.
    EXPECT_EQ(is->calcFlatIndex(is, IST_qvibAddress, 0), -1);
    EXPECT_EQ(is->calcFlatIndex(is, IST_calc_measMode, 2, 4, 1), 9);  // 5x2
}

TEST_F(IstateTest, CopyAndInitializeGoThroughTheSetter) {
    Qzl_Float64 v = 4.5;
    ASSERT_EQ(is->safeWrite(is, IST_trig_level, &v, 2, 10), hap_OK);
    log.calls = 0;
    // The copy behaves like a write of the source value: it signals when the target changes, and
    // the repeated copy below finds 4.5 already there and stays silent.
    EXPECT_EQ(is->safeCopy(is, IST_trig_delay, 1, IST_trig_level, 2), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_trig_delay, 1), 4.5);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(is->safeCopy(is, IST_trig_delay, 1, IST_trig_level, 2), hap_OK);
    EXPECT_EQ(log.calls, 1);  // equal value: no signal
    EXPECT_EQ(is->safeCopy(is, IST_trig_delay, 0, IST_trig_count, 0), hap_fail);  // types differ
    EXPECT_EQ(is->safeCopy(is, IST_trig_delay, 4, IST_trig_level, 0), hap_fail);

    // Puts the generated default 0.001 back over 4.5, which is a change and signals. The atomic
    // form afterwards finds the default already in place, so the count stays at 2.
    EXPECT_EQ(is->initialize(is, IST_trig_level, 2), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_trig_level, 2), 0.001);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(is->initializeAtomic(is, IST_trig_level, 2), hap_OK);
    EXPECT_EQ(log.calls, 2);
}

TEST_F(IstateTest, RegionSaveThenRecallRestoresEveryByte) {
    Qzl_Int32 addr = 21;
    Qzl_Float64 f = 123.25;
    is->safeWrite(is, IST_qvibAddress, &addr, 0, 2);
    is->safeWrite(is, IST_calc_lim_low, &f, 3, 10);
    is->safeWrite(is, IST_calc_math_expr, "(SENS1-SENS2)", 1, 15);
    Bytes fp = live(GROUP_nvramFPGroup), nonFp = live(GROUP_nvramNonFPGroup);

    static uint8_t image[8192];
    for (bool difference : {false, true}) {
        SCOPED_TRACE(difference ? "difference form" : "plain form");
        s->startSave(s, image, sizeof image);
        // The flag picks the save routine here and the matching recall routine further down; an
        // image has to be read back in the form it was written in.
        auto save = difference ? is->xorRegionSave : is->regionSave;
        ASSERT_EQ(save(is, REG_nvramRegion, s, ISV_BY_GROUP), hap_OK);
        ASSERT_NE(s->endSave(s), 0u);
        EXPECT_EQ(live(GROUP_nvramFPGroup), fp);  // saving leaves the values alone

        // Back to defaults, so that the recall has something to restore. The ASSERT_NE after it
        // guards against a comparison that would pass without any recall.
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        ASSERT_NE(live(GROUP_nvramFPGroup), fp);
        log.calls = 0;
        s->startRecall(s, image);
        auto recall = difference ? is->xorRegionRecall : is->regionRecall;
        ASSERT_EQ(recall(is, REG_nvramRegion, s), hap_OK);
        EXPECT_EQ(s->endRecall(s), hap_OK);
        EXPECT_EQ(live(GROUP_nvramFPGroup), fp);
        EXPECT_EQ(live(GROUP_nvramNonFPGroup), nonFp);
        EXPECT_EQ(live(GROUP_ramNonFPGroup), defaults(GROUP_ramNonFPGroup));  // outside the region
        EXPECT_EQ(log.calls, 0);  // a recall calls no signal
        is->safeWrite(is, IST_qvibAddress, &addr, 0, 2);
        is->safeWrite(is, IST_calc_lim_low, &f, 3, 10);
        is->safeWrite(is, IST_calc_math_expr, "(SENS1-SENS2)", 1, 15);
    }
}

TEST_F(IstateTest, DefaultStateDifferenceFormIsZeroRuns) {
    static uint8_t image[512];
    s->startSave(s, image, sizeof image);
    // A null region stands for all groups. The difference is taken against the defaults, so a
    // freshly started state gives nothing but zero bytes.
    ASSERT_EQ(is->xorRegionSave(is, nullptr, s, ISV_BY_GROUP), hap_OK);  // all ten groups
    // endSave is not called, so the bytes up to offset end with the last group and hold no
    // checksum word.
    Bytes b(image, image + s->offset);
    size_t at = 0;
    EXPECT_EQ(half(b, at), 310);
    EXPECT_EQ(half(b, at + 2), 0);
    at += 4;
    // This list must follow the order in which the groups are written. nvramNonFPGroup comes
    // before nvramFPGroup here, while an image of the nvram region has them the other way round.
    for (const Is_GroupData* g : {&GROUP_pavo_SystemHardkey_comms_save, &GROUP_pavo_SystemHardkey_comms_nosave,
                                  &GROUP_pavo_Ombrel_Channel_save, &GROUP_pavo_Ombrel_Channel_nosave,
                                  &GROUP_TestingAllScumSuds, &GROUP_testGroup, &GROUP_nvramNonFPGroup,
                                  &GROUP_nvramFPGroup, &GROUP_ramNonFPGroup, &GROUP_ramFPGroup}) {
        SCOPED_TRACE(g->index);
        ASSERT_EQ(word(b, at), g->size);
        at += 4;
        // A run of up to 255 zeros is written as 00 and the count. A longer one is 00 00 and a
        // 16-bit count, high byte first: nvramFPGroup with 2536 bytes gives 00 00 09 E8.
        Bytes run = g->size <= 255 ? Bytes{0x00, static_cast<uint8_t>(g->size)}
                                   : Bytes{0x00, 0x00, static_cast<uint8_t>(g->size >> 8), static_cast<uint8_t>(g->size)};
        EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + run.size()), run);
        at += run.size();
    }
    // Nothing may follow the last group: one run covers each group completely.
    EXPECT_EQ(at, b.size());
}

TEST_F(IstateTest, RecallRevisionCheck) {
    static uint8_t image[8192];
    Qzl_Int32 addr = 44;
    is->safeWrite(is, IST_qvibAddress, &addr, 0, 2);
    s->startSave(s, image, sizeof image);
    ASSERT_EQ(is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP), hap_OK);
    s->endSave(s);
    is->init(is, nullptr, ISV_BY_GROUP);

    // The image begins with the revision as a 16-bit number, high byte first. Patching it spoils
    // the trailing checksum, which does not matter here because endRecall, the call that compares
    // it, is left out.
    image[0] = 0, image[1] = 0;  // 0 stands for 310
    s->startRecall(s, image);
    EXPECT_EQ(is->regionRecall(is, REG_nvramRegion, s), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 44);

    // The recall above brought 44 back, so the state returns to its defaults; a refused recall
    // that still wrote something would then show up against before.
    is->init(is, nullptr, ISV_BY_GROUP);
    Bytes before = live(GROUP_nvramFPGroup);
    // 420 is 0x01A4, stored as 01 A4. It belongs to another hundred than 310, so the recall must
    // stop before it changes any value.
    image[0] = 420 >> 8, image[1] = 420 & 0xFF;
    s->startRecall(s, image);
    EXPECT_EQ(is->regionRecall(is, REG_nvramRegion, s), hap_systemError);
    EXPECT_EQ(live(GROUP_nvramFPGroup), before);

    image[0] = 399 >> 8, image[1] = 399 & 0xFF;  // any 3.xx is accepted
    s->startRecall(s, image);
    EXPECT_EQ(is->regionRecall(is, REG_nvramRegion, s), hap_OK);
    // The region save refuses the mode ISV_BY_ISID, although the region itself is valid.
    EXPECT_EQ(is->regionSave(is, REG_nvramRegion, s, ISV_BY_ISID), hap_fail);

    // an image of other groups does not fit this region
    s->startRecall(s, image);
    EXPECT_EQ(is->regionRecall(is, REG_ramRegion, s), hap_fail);
}

TEST_F(IstateTest, Registries) {
    // Handles can be registered only under names the table lists. Of those, the memory handle
    // refuses null while "cargo" accepts it, and registering a name again replaces its pointer.
    EXPECT_EQ(is->registerHandle(is, "noSuchHandle", mm), hap_fail);
    EXPECT_EQ(is->registerHandle(is, "ramFPHandle", nullptr), hap_fail);
    EXPECT_EQ(is->registerHandle(is, "cargo", nullptr), hap_OK);
    int cargo = 0;
    EXPECT_EQ(is->registerHandle(is, "cargo", &cargo), hap_OK);
    EXPECT_EQ(is->getHandle(is, "cargo"), &cargo);
    EXPECT_EQ(is->getHandle(is, "nvramFPHandle"), mm);
    EXPECT_EQ(is->getHandle(is, "noSuchHandle"), nullptr);

    void* par = nullptr;
    EXPECT_EQ(is->getFunction(is, "istateSignal", &par), countSignal);
    EXPECT_EQ(par, &log);
    // An unknown function name is refused, and asking for it afterwards gives null.
    EXPECT_EQ(is->registerFunction(is, "istateWhatever", countSignal, nullptr),
              hap_fail);
    EXPECT_EQ(is->getFunction(is, "istateWhatever", &par), nullptr);
    // Each name takes only its own type: a copy routine is no signal, nor the
    // other way round; the refused one leaves the registered signal.
    Isv_Copy copy = [](auto...) { return hap_OK; };
    // Kept to show that the refused registration below leaves this entry unchanged, whatever it
    // held before.
    const Qzl_Callback copyBefore = is->getFunction(is, "istateCopy", nullptr);
    EXPECT_EQ(is->registerFunction(is, "istateSignal", copy, nullptr), hap_fail);
    EXPECT_EQ(is->registerFunction(is, "istateCopy", countSignal, nullptr), hap_fail);
    EXPECT_EQ(is->getFunction(is, "istateSignal", &par).get<Is_Signal>(), countSignal);
    EXPECT_EQ(par, &log);
    EXPECT_EQ(is->getFunction(is, "istateCopy", nullptr), copyBefore);

    EXPECT_EQ(is->getRev(is), 310);
    EXPECT_EQ(is->getType(is, IST_lanHostNameStr), 15);
    EXPECT_EQ(is->getType(is, nullptr), 255);
    // This 15 is a length in bytes and has nothing to do with the type code 15 two lines up. A
    // null descriptor gives 255 as its type and 0 as its size.
    EXPECT_EQ(is->getSize(is, IST_lanHostNameStr), 15u);
    EXPECT_EQ(is->getSize(is, nullptr), 0u);
    EXPECT_EQ(is->_mOdUlEsPaRe8_(is), hap_systemError);
}

TEST_F(IstateTest, StartNeedsEveryMemoryHandle) {
    // A second vector on the same memory manager. It has not been started, so it can show the
    // state before its groups have memory.
    Is_Handle other = is_open(mm, &inst_istate);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 4; ++i) other->registerHandle(other, kHandleNames[i], mm);
    EXPECT_EQ(other->start(other), hap_fail);  // "ramNonFPHandle" missing
    Qzl_Int32 v = 1;
    EXPECT_EQ(other->safeWrite(other, IST_serial_fp_state, &v, 0, 14), hap_fail);  // group not allocated
    // A start that failed for want of a handle can be repeated once the handle is registered.
    other->registerHandle(other, kHandleNames[4], mm);
    EXPECT_EQ(other->start(other), hap_OK);
    other->close(other);
}

// ---- the lock ----------------------------------------------------------------------------------

struct WriterArgs {
    Is_Handle is;
    Qzl_Int32 value;
    // 1 marks a write that has not returned yet; the test reads it as "still waiting".
    Qzl_Happening result = 1;
};

// Task entries take ten long arguments, so the pointer to the arguments travels in the first. The
// structure lives on the test's stack and must stay there until the task has finished.
int atomicWriter(long a, long, long, long, long, long, long, long, long, long) {
    auto* w = reinterpret_cast<WriterArgs*>(a);
    w->result = w->is->safeWriteAtomic(w->is, IST_qvibAddress, &w->value, 0, 2);
    return 0;
}

TEST_F(IstateTest, AtomicWriteWaitsForTheHolderOfTheLock) {
    ASSERT_EQ(is->lock(is), hap_OK);
    ASSERT_EQ(is->lock(is), hap_OK);  // the holder may take it again
    WriterArgs w{is, 77};
    ASSERT_NE(taskSpawn("tWriter", 100, 0, 4096, atomicWriter, reinterpret_cast<long>(&w)), ERROR);
    // Returns once no other task can run, which includes a writer blocked on the lock.
    kernelRunUntilIdle();
    EXPECT_EQ(w.result, 1);  // still waiting
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 13);
    ASSERT_EQ(is->unlock(is), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(w.result, 1);  // one take still held
    ASSERT_EQ(is->unlock(is), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(w.result, hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 77);
    EXPECT_EQ(is->unlock(is), hap_fail);  // not held any more
    EXPECT_EQ(is->getSemaphore(is), is->semaphore);
}


// A coupling that takes a lock of its own, while another task holding that
// lock writes state atomically: the change signal comes after the state's
// lock is let go, so neither waits on the other.
struct Inversion {
    Is_Handle is;
    SEM_ID data;       // the coupling's own lock
    SEM_ID inSignal;   // given once the coupling runs
    // If the two tasks block each other, the kernel just goes idle, so these flags are what tells
    // a deadlock from success.
    bool holderDone = false, couplerDone = false;
};

void takeTheDataLock(Is_Handle, const Is_IdStruct* d, void* parameter) {
    auto* x = static_cast<Inversion*>(parameter);
    // The holder's own write of IST_qvibAddress signals too; only the coupler's element may start
    // the exchange.
    if (d != IST_backlight_intensity) return;
    // The give has to come before the take: the holder keeps data until it gets inSignal, so the
    // other order would leave both waiting.
    semGive(x->inSignal);
    semTake(x->data, WAIT_FOREVER);
    semGive(x->data);
}

int dataHolder(long a, long, long, long, long, long, long, long, long, long) {
    auto* x = reinterpret_cast<Inversion*>(a);
    // Taking data before waiting for inSignal makes sure that the coupler finds it held.
    semTake(x->data, WAIT_FOREVER);
    semTake(x->inSignal, WAIT_FOREVER);
    Qzl_Int32 v = 5;
    // Needs the state's lock while data is held. If the coupler still held the state's lock during
    // its signal, this write would never return.
    x->is->safeWriteAtomic(x->is, IST_qvibAddress, &v, 0, IST_qvibAddress->type);
    semGive(x->data);
    x->holderDone = true;
    return 0;
}

int coupledWriter(long a, long, long, long, long, long, long, long, long, long) {
    auto* x = reinterpret_cast<Inversion*>(a);
    Qzl_UInt8 v = 40;
    x->is->safeWriteAtomic(x->is, IST_backlight_intensity, &v, 0, IST_backlight_intensity->type);
    x->couplerDone = true;
    return 0;
}

TEST_F(IstateTest, AtomicWriteSignalsTheChangeAfterLettingTheLockGo) {
    Inversion x{is, semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE), semBCreate(SEM_Q_PRIORITY, SEM_EMPTY)};
    // Replaces countSignal under the same name, so log counts nothing in this test.
    ASSERT_EQ(is->registerFunction(is, "istateSignal", takeTheDataLock, &x), hap_OK);
    // The lower number is the higher priority, so the holder runs first and already has data when
    // the coupler starts.
    ASSERT_NE(taskSpawn("tHolder", 90, 0, 4096, dataHolder, reinterpret_cast<long>(&x)), ERROR);
    ASSERT_NE(taskSpawn("tCoupler", 100, 0, 4096, coupledWriter, reinterpret_cast<long>(&x)), ERROR);
    kernelRunUntilIdle();
    EXPECT_TRUE(x.holderDone);
    EXPECT_TRUE(x.couplerDone);
    EXPECT_EQ(read<Qzl_Int32>(IST_qvibAddress), 5);
    EXPECT_EQ(read<Qzl_UInt8>(IST_backlight_intensity), 40);
}

}  // namespace
