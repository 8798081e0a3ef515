// Results as SCPI answers: the formats of FORMat[:READings][:DATA] and
// :BORDer, the CONFigure? items and the channel lists, byte for byte as a
// client receives them.
#include <cstring>
#include <string>

#include "qzl/scpi/scpi_conv.h"
#include "src/scpi/result_format.h"
#include "src/scpi/task_buffers.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

enum { ASC = 0, REAL = 1, NULL_FORMAT = 2 };
enum { NORMAL = 0, SWAPPED = 1 };
constexpr Qzl_GenericEnum QUOTIENT_FUNCTION = 17;  // a quotient function
constexpr Qzl_GenericEnum DIFFERENCE_FUNCTION = 20;  // a difference function

using Formatter = Qzl_Happening (*)(STREAM*, void*, const Scpi_EnumTable*, Scpi_OpInfo*, const Scpi_SuffixElement*);

class ResultFormat : public Connection {
protected:
    // The text a formatter writes for a stored value, and its result.
    std::string format(Formatter f, Qzl_Float64 value, const Scpi_SuffixElement* sfx = nullptr,
                       Qzl_Happening* hap = nullptr) {
        MemStream out;
        Se_Parm slot{};
        slot.f64.value = value;
        Scpi_OpInfo info{};
        info.scumHandle = scum;
        Qzl_Happening h = f(&out.head, &slot, nullptr, &info, sfx);
        if (hap != nullptr) *hap = h;
        return out.out;
    }
    std::string channelPair(Qzl_Int8 code) {
        MemStream out;
        Se_Parm slot{};
        slot.i8.value = code;
        EXPECT_EQ(scpi_formQzlInt8_ChannelListPair(&out.head, &slot, nullptr, nullptr, nullptr), hap_OK);
        return out.out;
    }
    // Window 2's power unit as CONFigure2? and FETCh2? answer in it.
    const Scpi_SuffixElement window2[3] = {{nullptr, sud_quill_wattsF64_wattsF64, SCPI_SUFFIX_DEFAULT_ELEMENT1},
                                           {nullptr, sud_quill_window2_scpiPowerUnitF64_WattsF64, 0},
                                           {nullptr, nullptr, 0}};
};

TEST_F(ResultFormat, ResultsFollowTheDataFormatAndByteOrder) {
    const std::string one("\x3F\xF0\0\0\0\0\0\0", 8);
    struct Case {
        Qzl_GenericEnum format, order;
        Qzl_Float64 value;
        std::string text;
    } cases[] = {
        {ASC, NORMAL, 20, "+2.00000000E+001"},
        {ASC, NORMAL, -5e-3, "-5.00000000E-003"},
        {ASC, NORMAL, 9.91E37, "9.91E37"},
        {ASC, NORMAL, -9.9E37, "-9.9E37"},
        {REAL, NORMAL, 1.0, one},
        {REAL, SWAPPED, 1.0, std::string(one.rbegin(), one.rend())},
        {REAL, NORMAL, 9.91E37, "9.91E37"},  // no valid reading: the text, not eight bytes
        {REAL, SWAPPED, 9.9E37, "9.9E37"},
        {NULL_FORMAT, NORMAL, 20, ""},
    };
    for (const Case& c : cases) {
        writeEnum(IST_format_main, c.format);
        writeEnum(IST_form_bord, c.order);
        Qzl_Happening hap = hap_fail;
        EXPECT_EQ(format(scpi_formQzlFloat64ScpiFormat, c.value, nullptr, &hap), c.text)
            << c.format << " " << c.order << " " << c.value;
        EXPECT_EQ(hap, hap_OK);
    }
}

TEST_F(ResultFormat, ResultsAreInTheWindowsUnit) {
    ask("UNIT2:POW DBW");
    EXPECT_EQ(format(scpi_formQzlFloat64ScpiFormat, 1e-3, window2), "-3.00000000E+001");
    writeEnum(IST_format_main, REAL);
    std::string bytes = format(scpi_formQzlFloat64ScpiFormat, 1e-3, window2);
    ASSERT_EQ(bytes.size(), 8u);
    Qzl_Float64 back = 0;
    std::string reversed(bytes.rbegin(), bytes.rend());
    std::memcpy(&back, reversed.data(), 8);
    EXPECT_DOUBLE_EQ(back, -30);
}

TEST_F(ResultFormat, ReadingsWrittenByTheFastReadoutAreNotWrittenAgain) {
    fastModeConversionDone = true;
    EXPECT_EQ(format(scpi_formQzlFloat64ScpiFormat, 20), "");
    EXPECT_FALSE(fastModeConversionDone);
    EXPECT_EQ(format(scpi_formQzlFloat64ScpiFormat, 20), "+2.00000000E+001");
}

// The fast readout of one connection does not swallow another connection's
// result that is formatted meanwhile.
struct Formatting {
    Scum_Handle* scum;
    bool fastReadout;
    SEM_ID mine, theirs;
    std::string text;
};

int formattingTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* f = reinterpret_cast<Formatting*>(arg);
    if (f->fastReadout) {
        fastModeConversionDone = true;  // its readings are already in its output
        semGive(f->mine);
    }
    semTake(f->theirs, WAIT_FOREVER);
    MemStream out;
    Se_Parm slot{};
    slot.f64.value = 20;
    Scpi_OpInfo info{};
    info.scumHandle = f->scum;
    scpi_formQzlFloat64ScpiFormat(&out.head, &slot, nullptr, &info, nullptr);
    f->text = out.out;
    if (!f->fastReadout) semGive(f->mine);
    return 0;
}

TEST_F(ResultFormat, TwoConnectionsFormattingAtOnceKeepTheirOwnAnswers) {
    SEM_ID fastSet = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    SEM_ID otherDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Formatting fast{scum, true, fastSet, otherDone, "unset"};
    Formatting other{scum, false, otherDone, fastSet, "unset"};
    taskSpawn("tConn1", 130, 0, 16000, formattingTask, reinterpret_cast<long>(&fast));
    taskSpawn("tConn2", 130, 0, 16000, formattingTask, reinterpret_cast<long>(&other));
    kernelRunUntilIdle();
    EXPECT_EQ(other.text, "+2.00000000E+001");  // formatted after the other set its flag
    EXPECT_EQ(fast.text, "");
}

TEST_F(ResultFormat, ConfigureAnswersQuoteFunctionValueResolutionAndChannels) {
    // Window 2 configured for B over A, relative, in dBm.
    writeEnum(IST_function, QUOTIENT_FUNCTION, 1);
    Qzl_Boolean on = 1;
    is->safeWrite(is, IST_calc_rel_state, &on, 1, QZL_TYPE_BOOLEAN);
    std::string answer = format(scpi_formQzlFloat64NR3_ConfWin2, 2, window2) + ",4," + channelPair(12);
    EXPECT_EQ(answer, "\"POW:AC:RAT:REL +3.01029996E+000,4,(@2),(@1)\"");  // a ratio of 2 is 3 dB
    ask("UNIT2:POW W");
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 2, window2), "\"POW:AC:RAT:REL +2.00000000E+002");  // percent
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 0, window2), "\"POW:AC:RAT:REL +0.00000000E+000");
    ask("UNIT2:POW DBM");
    // A ratio of 0, taken in percent, is minus infinity in dB.
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 0, window2), "\"POW:AC:RAT:REL -9.9E37");

    writeEnum(IST_function, DIFFERENCE_FUNCTION, 1);
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 9.9E37, window2), "\"POW:AC:DIFF:REL 9.9E37");
    on = 0;
    is->safeWrite(is, IST_calc_rel_state, &on, 1, QZL_TYPE_BOOLEAN);
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 0, window2), "\"POW:AC:DIFF -9.9E37");  // 0 W in dBm
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin2, 1e-3, window2), "\"POW:AC:DIFF +0.00000000E+000");
    EXPECT_EQ(format(scpi_formQzlFloat64NR3_ConfWin1, 9.91E37), "\"POW:AC 9.91E37");  // window 1: channel A
}

TEST_F(ResultFormat, ChannelListPairsCloseTheQuote) {
    struct Case {
        Qzl_Int8 code;
        const char* text;
    } cases[] = {{0, "\""},          {1, "(@1)\""},       {4, "(@4)\""},       {5, "(@1),(@1)\""},
                 {8, "(@4),(@4)\""}, {9, "(@1),(@2)\""},  {12, "(@2),(@1)\""}, {17, "(@3),(@4)\""},
                 {20, "(@4),(@3)\""}, {21, ""},           {-1, ""}};
    for (const Case& c : cases) EXPECT_EQ(channelPair(c.code), c.text) << int(c.code);
}

TEST_F(ResultFormat, ChannelListsNameChannelsOneToFour) {
    struct Case {
        const char* text;
        Se_DataType type;
        Qzl_Happening hap;
        Qzl_Int8 entry;
    } cases[] = {
        {"@1", SE_DATA_EXPRESSION, hap_OK, 1},  {"@4", SE_DATA_EXPRESSION, hap_OK, 4},
        {nullptr, SE_DATA_DEFAULT, hap_OK, 0},  {"@5", SE_DATA_EXPRESSION, hap_illegalParmValue, 99},
        {"@0", SE_DATA_EXPRESSION, hap_illegalParmValue, 99}, {"@ 1", SE_DATA_EXPRESSION, hap_illegalParmValue, 99},
    };
    for (const Case& c : cases) {
        Qzl_Int8 entry = 99;
        EXPECT_EQ(Parse_ChannelList(c.text, c.type, &entry, 2), c.hap) << (c.text ? c.text : "default");
        EXPECT_EQ(entry, c.entry) << (c.text ? c.text : "default");
    }
}

TEST_F(ResultFormat, TheChannelListBuilderKeepsTheTextInsideTheParentheses) {
    // Room for one list of up to 255 characters, not two.
    constexpr Qzl_UInt32 size = scpi_poolRound(sizeof(Scpi_MemoryPool)) + 260;
    alignas(16) char area[size];
    Scpi_MemoryPool* pool = nullptr;
    ASSERT_NE(scpi_memInit(area, sizeof area, &pool), nullptr);
    MemStream in;
    in.feed("@2),(@1)\n");
    Se_Parm slot{};
    ASSERT_EQ(scpi_buildQuillChannelListEntry(nullptr, &slot, 0, &in.head, pool), hap_OK);
    EXPECT_EQ(slot.string.dataType, SE_DATA_EXPRESSION);
    EXPECT_EQ(std::string(slot.string.value, slot.string.count), "@2");
    Qzl_Int8 entry = 0;
    EXPECT_EQ(Parse_ChannelList(slot.string.value, slot.string.dataType, &entry, 2), hap_OK);
    EXPECT_EQ(entry, 2);
    // Not enough pool left for another list.
    Se_Parm second{};
    EXPECT_EQ(scpi_buildQuillChannelListEntry(nullptr, &second, 0, &in.head, pool), hap_tooMuchData);
}

}  // namespace
