// The DIAGnostic commands of the acquisition path through a connection, on
// the acquisition board models: the busy guard, the filter load, DSP memory
// words of each board, the sensor image's filter and video-bandwidth data
// and the trace transitions.
#include <cstring>
#include <string>
#include <vector>

#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/diag_channels.h"

namespace {

// Drives the commands from an idle instrument, then changes one condition at a time and checks
// both the error and what reached the hardware model. For DSP commands the evidence is the board's
// message counter, its last payload or its SDRAM, so a refusal that still sent something would
// fail. The sensor and trace tests never look at the boards: they write the head's RAM image or
// the channel's record directly and compare the answers with those values.
class DiagDsp : public DiagChannels {
protected:
    void SetUp() override {
        DiagChannels::SetUp();
        // Either continuous measurement or the update alone makes guarded commands fail with -221,
        // so both are switched off before a test begins.
        continuous(CHANNEL_A, false);
        continuous(CHANNEL_B, false);
        setBool(IST_diag_TC_update, false);
    }
    void continuous(channel_t c, bool on) { setBool(IST_init_continuous, on, c); }
    // A running count, to be compared before and after a command and never as an absolute number.
    uint32_t taken(int board) { return dapBoard(board)->messagesTaken(); }
    // Returns a reference into the format 4 layout, so a test fills the very data the queries
    // read; the head must be set to format 4 first.
    bandwidthBlock_t& imageBandwidth() { return record(CHANNEL_A)->eepromRamImage.formatDependent.format4.bandwidth; }
};

// Each guarded command: refused while the channel measures continuously or
// the temperature-compensation update runs, and nothing reaches the DSP.
TEST_F(DiagDsp, GuardedCommandsSendNothingWhileBusy) {
    const char* guarded[] = {
        "DIAG:DSP:PEAK:CONT ON",          "DIAG:DSP:PEAK:VAV 4",
        "DIAG:DSP:PEAK:WIND 1,10,20,0",   "DIAG:DSP:PEAK:TRIG 0,100,200,0,0,0,0,0",
        "DIAG:DSP:PEAK:GCOR 1.5,1,2,3,4", "DIAG:DSP:PEAK:BW:FILT:STAT 1,1",
        "DIAG:DSP:PEAK:BW:FILT:COEF 1,0,0,1,1,5,6,7",
    };
    for (const char* command : guarded) {
        SCOPED_TRACE(command);
        for (bool tcUpdate : {false, true}) {
            // Exactly one of the two conditions holds in each pass: continuous measurement in the
            // first, the update in the second. Each is thus shown to refuse the command by itself.
            continuous(CHANNEL_A, !tcUpdate);
            setBool(IST_diag_TC_update, tcUpdate);
            uint32_t before = taken(0);
            ask(command);
            EXPECT_EQ(errors(), std::vector<int>{-221});
            EXPECT_EQ(taken(0), before);
        }
        // With both conditions cleared the same text must succeed, which proves that the refusals
        // came from the guard and not from a bad parameter.
        continuous(CHANNEL_A, false);
        setBool(IST_diag_TC_update, false);
        uint32_t before = taken(0);
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{});
        EXPECT_GT(taken(0), before);
    }
}

// The filter load takes at most 150 coefficients; the parser's table holds
// fewer, so the handler is given the counts directly.  The DSP driver sends
// no more than 90 of them.
TEST_F(DiagDsp, FilterLoadTakesAtMost150Coefficients) {
    const struct {
        int coefficients;
        Qzl_Happening hap;
        bool sent;
    } cases[] = {{90, hap_OK, true}, {150, hap_OK, false}, {151, hap_tooManyParameters, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coefficients);
        // Five parameters precede the coefficients, so the longest case needs 156 of the 160
        // pointers. The vector gets its full size here and must not grow later, because the
        // request keeps pointers to its elements.
        std::vector<Se_Parm> parms(size_t(c.coefficients) + 5);
        Se_FopN<160> request{};
        for (size_t i = 0; i < parms.size(); ++i) {
            parms[i].i32.dataType = SE_DATA_NUMERIC;
            // Every parameter but the first carries its own index as its value. The first
            // coefficient is therefore 5 and the last is the count plus 4, for example 94 for 90
            // coefficients.
            parms[i].i32.value = i == 0 ? 2 : Qzl_Int32(i);
            request.parmPtr[i] = &parms[i].op;
        }
        request.nparms = Qzl_UInt16(parms.size());
        Qzl_Int16 suffix[1] = {1};
        uint32_t before = taken(0);
        EXPECT_EQ(diag_dsp_peak_bw_filt_coef_c(reinterpret_cast<Qzl_IntAlignStruct*>(suffix), 0, 0, request.fop()),
                  c.hap);
        // 150 coefficients are accepted by the handler, yet no message follows; 151 are refused
        // before that. The result code alone does not tell whether the filter was loaded.
        EXPECT_EQ(taken(0) > before, c.sent);
        if (c.sent) {
            std::vector<uint32_t> payload = dapBoard(0)->lastMessagePayload();
            // The payload holds the coefficients without the five leading parameters.
            ASSERT_EQ(payload.size(), size_t(c.coefficients));
            EXPECT_EQ(payload.front(), 5u);
            EXPECT_EQ(payload.back(), uint32_t(c.coefficients + 4));
        }
    }
}

// PEEK2 and POKE2 reach the second board whatever the suffix.
TEST_F(DiagDsp, MemoryWordsOfEachBoard) {
    const uint32_t address = 0x100;
    // The two words go to the same address with different values. If the suffix of DIAG chose the
    // board, the second write would replace 111 and the first query below would answer +222.
    ask("DIAG2:DSP:POKE:WORD 256,111");
    ask("DIAG1:DSP:POKE2:WORD 256,222");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("DIAG2:DSP:PEEK:WORD? 256,1"), "+111");
    EXPECT_EQ(ask("DIAG:DSP:PEEK2:WORD? 256,1"), "+222");
    EXPECT_EQ(dapBoard(1)->sdramPeek(address, 1).at(0), 222u);
    EXPECT_EQ(errors(), std::vector<int>{});
}

// A word or block outside the DSP's SDRAM is refused with -224 and nothing
// reaches either board; the last word is still served.
TEST_F(DiagDsp, MemoryWordsOutsideTheSdramAreRefused) {
    // The SDRAM ends at word 0x3FFFFF. A block of 2 from there starts inside and ends one word
    // past it, and a count of 0 is refused as well. For address 0xFFFFFFFF and one word, a 32-bit
    // sum wraps to 0, so an end computed that way would look valid.
    const char* refused[] = {"DIAG:DSP:POKE1:WORD #HFFFFFFFF,1", "DIAG:DSP:POKE2:WORD #H400000,1",
                             "DIAG:DSP:PEEK1:WORD? #H400000,1",  "DIAG:DSP:PEEK2:WORD? #H3FFFFF,2",
                             "DIAG:DSP:PEEK:WORD? 0,0",          "DIAG:DSP:PEEK:WORD? #HFFFFFFFF,#HFFFFFFFF"};
    for (const char* command : refused) {
        SCOPED_TRACE(command);
        const uint32_t before0 = taken(0), before1 = taken(1);
        EXPECT_EQ(ask(command), "");
        EXPECT_EQ(errors(), std::vector<int>{-224});
        EXPECT_EQ(taken(0), before0);
        EXPECT_EQ(taken(1), before1);
    }
    ask("DIAG:DSP:POKE2:WORD #H3FFFFF,333");
    EXPECT_EQ(ask("DIAG:DSP:PEEK2:WORD? #H3FFFFF,1"), "+333");
    // Two words from 0x3FFFFE end exactly on the last word and are accepted; +0 is the untouched
    // word before the 333.
    EXPECT_EQ(ask("DIAG:DSP:PEEK2:WORD? #H3FFFFE,2"), "+0");
    EXPECT_EQ(dapBoard(1)->sdramPeek(0x3FFFFE, 2), (std::vector<uint32_t>{0, 333}));
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagDsp, ImageFiltersBySuffixOfTheKeyword) {
    setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
    for (int f = 0; f < 3; ++f) {
        // Filter f gets f+1 coefficients counting down from -100f, and a delay of 10f. Count,
        // values and delay all differ, so an answer from the wrong filter shows; MED, with f = 1,
        // gives -100,-101.
        imageBandwidth().setting[f].no_of_coeffs = uint16_t(f + 1);
        imageBandwidth().setting[f].delay = uint16_t(10 * f);
        for (int i = 0; i <= f; ++i) imageBandwidth().setting[f].coeff[i] = -(f * 100 + i);
    }
    EXPECT_EQ(ask("DIAG:BW:LOW?"), "0");
    EXPECT_EQ(ask("DIAG:BW:MED?"), "-100,-101");
    EXPECT_EQ(ask("DIAG:BW:HIGH?"), "-200,-201,-202");
    EXPECT_EQ(number("DIAG:BW:HIGH:NCOE?"), 3);
    EXPECT_EQ(number("DIAG:BW:MED:DEL?"), 10);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagDsp, VideoBandwidthNeedsTheImageFormatOfTheSensor) {
    const struct {
        sensor_type_t type;
        uint8_t format;
        int error;
    } cases[] = {{WEXEL, 4, 0}, {DORRIT, 5, 0}, {DORRIT, 4, -241}, {WEXEL, 5, -241}, {KESTO, 1, -241}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " format " + std::to_string(c.format));
        setSensor(CHANNEL_A, T_SERIES, c.type, c.format);
        // The data is filled in for the refused pairs too, so -241 (hardware missing) comes from
        // the pairing of type and format and not from an empty table.
        videoBandwidthBlock_t& vbw = c.format == 5 ? record(CHANNEL_A)->eepromRamImage.formatDependent.format5.videoBandwidth
                                                   : record(CHANNEL_A)->eepromRamImage.formatDependent.format4.videoBandwidth;
        vbw.no_of_points = 2;
        vbw.freq_step = 250000;
        // Row 1 answers parameter 2, as the parameter counts from 1.
        vbw.magnitude[1][0] = 0.5f;
        vbw.magnitude[1][1] = -1.25f;
        std::string upper = ask("DIAG:VBW:MAGN? 2");
        EXPECT_EQ(errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{});
        if (c.error == 0) {
            EXPECT_EQ(upper, "5.000000e-01,-1.250000e+00");
            EXPECT_EQ(number("DIAG:VBW:STEP?"), 250000);
        }
        ask("DIAG:VBW:MAGN? 3");
        // There are two rows, so 3 is out of range, but the sensor is checked first: an unsuitable
        // head still gives -241.
        EXPECT_EQ(errors(), std::vector<int>{c.error ? c.error : -224});
    }
    // The combined response comes from the channel.
    setSensor(CHANNEL_A, T_SERIES, DORRIT, 5);
    ab(CHANNEL_A)->combinedVBFR.no_of_points = 1;
    ab(CHANNEL_A)->combinedVBFR.phase[0][0] = 2.0f;
    EXPECT_EQ(ask("DIAG:VBW:COMB:PHAS? 1"), "2.000000e+00");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagDsp, TraceTransitionsNeedASignalTriggerAndAValidResult) {
    setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
    ChannelAB* a = ab(CHANNEL_A);
    a->traceTransitionTimes.rising_found = 3;
    a->traceTransitionTimes.falling_found = 2;
    // Both flags stay set through the first four refusals below, so their -221 can come from
    // nothing but the trigger source or the speed.
    a->dataAvailable = a->dataValid = 1;
    writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
    std::string bytes = blockOf("DIAG:TRAC:TRAN? HRES");
    EXPECT_EQ(errors(), std::vector<int>{});
    ASSERT_EQ(bytes.size(), 492u);
    std::vector<uint32_t> words = bigWords(bytes);
    float rising, falling;
    // The words hold the bit patterns of floats, already put in host order by bigWords, so they
    // are copied and not converted. Words 10 and 11 of the 123 are the rising and falling counts.
    std::memcpy(&rising, &words[10], 4);
    std::memcpy(&falling, &words[11], 4);
    EXPECT_EQ(rising, 3.0f);
    EXPECT_EQ(falling, 2.0f);

    const struct {
        Qzl_GenericEnum source, speed;
        bool valid;
        int error;
    } refused[] = {{T_SOURCE_BUS, NORMAL_SPEED, true, -221}, {HOLD, NORMAL_SPEED, true, -221},
                   {IMMEDIATE, NORMAL_SPEED, true, -221},    {EXTernal, S_FAST_SPEED, true, -221},
                   {EXTernal, NORMAL_SPEED, false, -230}};
    for (const auto& r : refused) {
        // Source, speed and validity are all set anew, so no row inherits a condition from the one
        // before.
        writeEnum(IST_trig_source, r.source, CHANNEL_A);
        writeEnum(IST_sense_speed, r.speed, CHANNEL_A);
        a->dataValid = r.valid;
        ask("DIAG:TRAC:TRAN? LRES");
        EXPECT_EQ(errors(), std::vector<int>{r.error}) << r.source << " " << r.speed;
    }
}

TEST_F(DiagDsp, RawAdcAndPeakMeasurementRefusals) {
    continuous(CHANNEL_A, true);
    ask("DIAG:RADC?");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("DIAG:DSP:PEAK:MEAS? 1");   // the guard comes first
    EXPECT_EQ(errors(), std::vector<int>{-221});
    continuous(CHANNEL_A, false);
    // The same -221 as before, now with the guard open, so it comes from the head.
    ask("DIAG:DSP:PEAK:MEAS? 1");   // a kesto head
    EXPECT_EQ(errors(), std::vector<int>{-221});
    setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
    // A wexel head in peak mode passes the earlier refusals and gets as far as -310, the system
    // error.
    record(CHANNEL_A)->mode = PEAK_MODE;
    ask("DIAG:DSP:PEAK:MEAS? 1");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    // No channel belongs to suffix 5; the number of errors is checked, the code is left open.
    ask("DIAG5:TRIG:QUALCOUNT? 0");
    EXPECT_EQ(errors().size(), 1u);
    // The starting count is read and not assumed; writing through suffix 2 must leave it
    // unchanged.
    const int before = number("DIAG1:TRIG:QUALCOUNT? 0");
    ask("DIAG2:TRIG:QUALCOUNT 7");
    EXPECT_EQ(number("DIAG2:TRIG:QUALCOUNT? 0"), 7);
    EXPECT_EQ(number("DIAG1:TRIG:QUALCOUNT? 0"), before);
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
