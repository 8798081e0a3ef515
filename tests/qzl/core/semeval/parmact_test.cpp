// Parameter actions through the evaluator: clipping, wrapping, resolution,
// steps, value blocks, strings and numeric enumerations.
#include <cmath>
#include <string>

#include "tests/qzl/core/semeval/semeval_fixture.h"

// The test table's numeric-enumeration set and step actions.
static const Qzl_Float64 scaleList[] = {1, 2, 5, 10, -1};
// Members in ascending order. The closing -1 ends the list and is not a value to choose: a cycling
// step past 10 lands on 1, not on -1. No guard bands are given here, so the calculator passed
// along has to derive them from the spacing of the members.
Qzl_Happening tst_scaleSet(Se_SetPdb* pdb) { return se_enumNum(pdb, scaleList, &se_nEnumCalcF64); }

// Each row is the low edge, the member and the high edge of its band, so 1.8 to 2.5 all mean 2.
// The bands leave gaps, such as 1.5 to 1.8, where a number belongs to no member. The row with
// member -1 closes the list.
static const Se_EnumExplicitQzl_Float64 specList[] = {{0.5, 1, 1.5}, {1.8, 2, 2.5}, {4, 5, 6}, {0, -1, 0}};
Qzl_Happening tst_specSet(Se_SetPdb* pdb) { return se_enumNum(pdb, specList, &se_nEnumSpecF64); }

using Actions = SemevalFixture;

// ---- limits -----------------------------------------------------------------------------------------------

struct ClipCase {
    const char* name;
    Se_Fcode fcode;
    Qzl_Int32 value;
    // What the variable holds afterwards: a limit, the value itself, or the 15 written before each
    // row when the old value is kept.
    Qzl_Int32 stored;
    const char* text;  // null: nothing reported
};

// The limits are 0 and 100. Clipping stores the limit that was passed, wrapping stores the
// opposite one (-5 gives 100, 150 gives 0), and keeping leaves the variable alone. The last row
// sits exactly on the upper limit, which counts as inside.
TEST_F(Actions, ClipAttributesDecideWhatAValueBeyondALimitBecomes) {
    const ClipCase cases[] = {
        {"clip low", FCOD_clipC0, -5, 0, "value clipped to lower limit."},
        {"clip high", FCOD_clipC0, 150, 100, "value clipped to upper limit."},
        {"wrap low", FCOD_wrap20, -5, 100, nullptr},
        {"wrap high", FCOD_wrap20, 150, 0, nullptr},
        {"keep low", FCOD_keep00, -5, 15, nullptr},
        {"keep high", FCOD_keep00, 150, 15, nullptr},
        {"inside", FCOD_clipC0, 100, 100, nullptr},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 15 differs from both limits and from every value sent, so a kept value cannot be
        // mistaken for a clipped or wrapped one.
        write<Qzl_Int32>(IST_zeroSetIterations, 15);
        reports.clear();
        stubLog.stubCalls = 0;
        Req r(c.fcode, SE_COMMAND);
        r.i32(c.value);
        EXPECT_EQ(run(r), hap_OK);  // a clipped set succeeds
        // One call is expected in every row, also where the old value is kept: an out-of-range
        // value does not cut the set short.
        EXPECT_EQ(stubLog.stubCalls, 1);
        EXPECT_EQ(read<Qzl_Int32>(IST_zeroSetIterations), c.stored);
        if (c.text == nullptr) {
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], Report(hap_argOutOfRange, c.text));
        }
    }
}

TEST_F(Actions, LimitsFromStateVariablesRoutinesAndPerElementBlocks) {
    Req high(FCOD_isidLim, SE_COMMAND);
    high.f64(1.0);
    EXPECT_EQ(run(high), hap_OK);
    // 1.0 is above the limit held in another state variable, so that variable's 0.1 is what gets
    // stored.
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableFreq), 0.1);  // trig_level_max
    Se_Parm answer{};
    Req min(FCOD_isidLim, SE_QUERY);
    min.kind(SE_DATA_MIN);
    EXPECT_EQ(ask(min, &answer), hap_OK);
    EXPECT_EQ(answer.f64.value, 1e-7);
    Req max(FCOD_isidLim, SE_QUERY);
    max.kind(SE_DATA_MAX);
    EXPECT_EQ(ask(max, &answer), hap_OK);
    // The answer to MAX is not the 0.1 that held the set above: the described maximum and the
    // clipping limit are separate values for this parameter.
    EXPECT_EQ(answer.f64.value, 123.0);

    // The same 15 goes to two elements with limits of their own. Suffixes count from 1 and storage
    // from 0, so suffix 1 is element 0, clipped to 10, and suffix 2 is element 1, where 15 fits
    // below 20.
    Req first(FCOD_maskF64, SE_COMMAND);
    first.f64(15).suffix(1);
    Req second(FCOD_maskF64, SE_COMMAND);
    second.f64(15).suffix(2);
    EXPECT_EQ(run(first), hap_OK);
    EXPECT_EQ(run(second), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_cal_cfac, 0), 10.0);
    EXPECT_EQ(read<Qzl_Float64>(IST_cal_cfac, 1), 15.0);
    Req max2(FCOD_maskF64, SE_QUERY);
    max2.kind(SE_DATA_MAX).suffix(2);
    EXPECT_EQ(ask(max2, &answer), hap_OK);
    EXPECT_EQ(answer.f64.value, 20.0);
}

TEST_F(Actions, FloatWithinTwoUnitsInTheLastPlaceOfALimitIsNotClipped) {
    // The next double above 1000, about 1.1e-13 away. It must be stored as it is, neither pulled
    // back to 1000 nor reported, while 1000.001 is billions of such steps away and is clipped.
    Qzl_Float64 justAbove = std::nextafter(1000.0, 2000.0);
    Req r(FCOD_f64, SE_COMMAND);
    r.f64(justAbove);
    EXPECT_EQ(run(r), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_dummy_64_bit_float2), justAbove);
    EXPECT_TRUE(reports.empty());
    Req far(FCOD_f64, SE_COMMAND);
    far.f64(1000.001);
    EXPECT_EQ(run(far), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_dummy_64_bit_float2), 1000.0);
}

TEST_F(Actions, NotANumberIsRejectedAndNothingWritten) {
    // NaN compares false with any limit, so range comparisons alone would let it through. The
    // known 3.0 shows that the refusal comes before the write.
    write<Qzl_Float64>(IST_dummy_64_bit_float2, 3.0);
    Req r(FCOD_f64, SE_COMMAND);
    r.f64(NAN);
    EXPECT_EQ(run(r), hap_illegalParmValue);
    EXPECT_EQ(read<Qzl_Float64>(IST_dummy_64_bit_float2), 3.0);
}

TEST_F(Actions, EnumerationsAreClippedLikeIntegers) {
    Req r(FCOD_enumSet, SE_COMMAND);
    r.enumeration(7);
    EXPECT_EQ(run(r), hap_OK);
    // 7 lies above the highest value, 3, and the query below must give the clipped value back, not
    // the requested one.
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_form_bord), 3);
    Se_Parm answer{};
    Req q(FCOD_enumSet, SE_QUERY);
    EXPECT_EQ(ask(q, &answer), hap_OK);
    EXPECT_EQ(answer.enumeration.value, 3);
}

// ---- resolution, MIN/MAX/DEF and steps ----------------------------------------------------------------------

TEST_F(Actions, IntegerResolutionRoundsHalvesAwayFromZero) {
    // With a resolution of 2, 3 is 1.5 steps and goes to 4, and -3 goes to -4. Two pairs rule out
    // other roundings: 5 is 2.5 steps and would become 4 if halves went to even, and -1 would
    // become 0 if halves went upwards.
    const std::pair<Qzl_Int32, Qzl_Int32> cases[] = {{3, 4}, {-3, -4}, {4, 4}, {5, 6}, {-1, -2}, {0, 0}};
    for (auto [in, out] : cases) {
        Req r(FCOD_res2, SE_COMMAND);
        r.i32(in);
        EXPECT_EQ(run(r), hap_OK) << in;
        EXPECT_EQ(read<Qzl_Int32>(IST_diag_zero_del_src), out) << in;
    }
}

TEST_F(Actions, ZeroResolutionWritesNothingAndIsReported) {
    Req r(FCOD_res0, SE_COMMAND);
    r.i32(3);
    // The result says only that a report has been made already; the actual happening, hap_fail, is
    // in the report.
    EXPECT_EQ(run(r), hap_hapReported);
    // This test does not write the variable itself, so 1000000 is the value it starts with.
    EXPECT_EQ(read<Qzl_Int32>(IST_diag_zero_del_src), 1000000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], Report(hap_fail, "invalid parameter resolution (0) specified"));
}

TEST_F(Actions, MinMaxDefSetTheDescribedValueOrFail) {
    Req def(FCOD_f64, SE_COMMAND);
    def.kind(SE_DATA_DEFAULT);
    EXPECT_EQ(run(def), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_dummy_64_bit_float2), 7.5);
    Req max(FCOD_f64, SE_COMMAND);
    max.kind(SE_DATA_MAX);
    EXPECT_EQ(run(max), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_dummy_64_bit_float2), 1000.0);
    // Forgets the calls of the two sets above, so that the zero below speaks for MIN alone: a
    // missing description fails before the stub is reached.
    stubLog.stubCalls = 0;
    Req min(FCOD_f64, SE_COMMAND);
    min.kind(SE_DATA_MIN);
    EXPECT_EQ(run(min), hap_fail);  // no minimum described
    EXPECT_EQ(stubLog.stubCalls, 0);
    Req other(FCOD_f64, SE_COMMAND);
    // A kind that is neither a value nor MIN, MAX or DEF gives hap_systemError, distinct from the
    // hap_fail of a limit that is not described.
    other.kind(SE_DATA_POINTER);
    EXPECT_EQ(run(other), hap_systemError);
}

TEST_F(Actions, StepsMoveByTheStepSizeAndRespectLimits) {
    Req up(FCOD_chanI32, SE_COMMAND);
    up.step(2).suffix(1);
    EXPECT_EQ(run(up), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_cal_cfac_scaled, 0), 102000);
    Req far(FCOD_chanI32, SE_COMMAND);
    // Starts from the 102000 left by the first request. The 200 steps run past the upper limit,
    // and the limit itself is stored.
    far.step(200).suffix(1);
    EXPECT_EQ(run(far), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_cal_cfac_scaled, 0), 200000);
}

// In eight bits 0 - 1 would be 255, which looks like a value above the upper limit. The step must
// be recognised as going below zero, so clipping gives the lower limit 0 and wrapping gives the
// upper limit 200.
TEST_F(Actions, UnsignedStepBelowZeroIsANegativeOverflow) {
    Req clip(FCOD_u8Clip, SE_COMMAND);
    clip.step(-1);
    EXPECT_EQ(run(clip), hap_OK);
    EXPECT_EQ(read<Qzl_UInt8>(IST_dummy_8_bit_register), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, "value clipped to lower limit.");

    Req wrap(FCOD_u8Wrap, SE_COMMAND);
    // Relies on the 0 that the clipped step left behind.
    wrap.step(-1);
    EXPECT_EQ(run(wrap), hap_OK);
    EXPECT_EQ(read<Qzl_UInt8>(IST_dummy_8_bit_register), 200);
    EXPECT_EQ(reports.size(), 1u);  // wrapping alone reports nothing
}

// Each request starts from the value the one before it left, so their order matters. With cycling,
// a step up from 1 goes round to 0; without it, 1 stays 1 and only a step down reaches 0.
TEST_F(Actions, BooleanStepsCycleOnlyWithAutoCycle) {
    Req cycle(FCOD_boolCycle, SE_COMMAND);
    cycle.step(1);
    EXPECT_EQ(run(cycle), hap_OK);
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 0);
    EXPECT_EQ(run(cycle), hap_OK);
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 1);
    Req stay(FCOD_boolStay, SE_COMMAND);
    stay.step(1);
    EXPECT_EQ(run(stay), hap_OK);
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 1);
    Req down(FCOD_boolStay, SE_COMMAND);
    down.step(-1);
    EXPECT_EQ(run(down), hap_OK);
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 0);
}

// ---- strings ----------------------------------------------------------------------------------------------------

TEST_F(Actions, TooLongStringIsReportedAndRefusedWhole) {
    Req fits(FCOD_str, SE_COMMAND);
    fits.text("short");
    EXPECT_EQ(run(fits), hap_OK);
    Se_Parm answer{};
    Req q(FCOD_str, SE_QUERY);
    EXPECT_EQ(ask(q, &answer), hap_OK);
    // The count is the size of the variable, 16, not the length of the text, 5.
    EXPECT_EQ(answer.string.count, 16);
    EXPECT_STREQ(answer.string.value, "short");

    for (const char* text : {"abcdefghijklmnopqrst", "abcdefghijklmnop"}) {   // 20 and 16 characters into 16 bytes
        SCOPED_TRACE(text);
        reports.clear();
        Req r(FCOD_str, SE_COMMAND);
        r.text(text);
        EXPECT_EQ(run(r), hap_hapReported);
        // The text set at the start must survive whole; a truncated write would leave a prefix of
        // the long one here. Sixteen characters are already too many because the terminating null
        // needs the last byte.
        EXPECT_EQ(readText(IST_lanDomainNameStr), "short");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], Report(hap_stringTooLong, "string too long."));
    }
    Req longest(FCOD_str, SE_COMMAND);
    longest.text("abcdefghijklmno");   // 15 characters fit
    EXPECT_EQ(run(longest), hap_OK);
    EXPECT_EQ(readText(IST_lanDomainNameStr), "abcdefghijklmno");
}

TEST_F(Actions, StringAnswersShareOneBufferThatGrowsOnDemand) {
    Se_Parm first{}, second{};
    Req shortQuery(FCOD_str, SE_QUERY);
    Req longQuery(FCOD_longStr, SE_QUERY);
    EXPECT_EQ(ask(shortQuery, &first), hap_OK);
    EXPECT_EQ(first.string.count, 16);
    EXPECT_EQ(ask(longQuery, &second), hap_OK);
    EXPECT_EQ(second.string.count, 20);
    EXPECT_EQ(second.dataType, SE_DATA_STRING);
    EXPECT_STREQ(second.string.value, "C");
    // The buffer has grown from the 16 bytes the first answer needed to the 20 of the longer
    // variable.
    EXPECT_EQ(se->queryStrSize, 20u);
    EXPECT_EQ(ask(shortQuery, &first), hap_OK);
    // Both answers point to the same memory, so the third query has overwritten the text of the
    // second. A caller must be done with a string answer, or have copied it, before asking for the
    // next.
    EXPECT_EQ(first.string.value, second.string.value);
    EXPECT_STREQ(first.string.value, " ");
}

TEST_F(Actions, TooLongExpressionIsNotWritten) {
    Req r(FCOD_exprStr, SE_COMMAND);
    r.text("abcdefghijklmnopqrst", SE_DATA_EXPRESSION);
    EXPECT_EQ(run(r), hap_hapReported);
    // The single blank is what the variable holds when nothing has been written to it.
    EXPECT_EQ(readText(IST_lanDomainNameStr), " ");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], Report(hap_stringTooLong, "expression too long."));
}

TEST_F(Actions, StringDefaultsComeFromConstantsOrOtherVariables) {
    Req min(FCOD_str, SE_COMMAND);
    min.kind(SE_DATA_MIN);
    EXPECT_EQ(run(min), hap_OK);
    EXPECT_EQ(readText(IST_lanDomainNameStr), "abc");
    // Unlike a too long text in the request, which leaves the variable alone, a default that is
    // too long is cut and written. The result is still hap_hapReported, so that code does not by
    // itself mean that nothing changed.
    Req def(FCOD_str, SE_COMMAND);  // from a 20-character variable into 16
    def.kind(SE_DATA_DEFAULT);
    EXPECT_EQ(run(def), hap_hapReported);
    EXPECT_EQ(readText(IST_lanDomainNameStr), "C");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], Report(hap_stringTooLong, "string too long, truncated."));
}

// ---- numeric enumerations ----------------------------------------------------------------------------------------

TEST_F(Actions, NumbersSnapToTheNearestMemberWithinItsGuardBand) {
    struct Case {
        Qzl_Float64 in, out;
        const char* text;
    };
    // The changeover between 2 and 5 is at their midpoint: 3.4 goes to 2 and 3.6 to 5. The outer
    // members have bands as well, so 12 still counts as 10 without a report, while 13 and 0.4 lie
    // outside and are clipped with one.
    const Case cases[] = {
        {3.4, 2, nullptr}, {3.6, 5, nullptr}, {12, 10, nullptr}, {1, 1, nullptr},
        {13, 10, "value clipped to upper limit."}, {0.4, 1, "value clipped to lower limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        reports.clear();
        Req r(FCOD_scaleClip, SE_COMMAND);
        r.f64(c.in);
        EXPECT_EQ(run(r), hap_OK);
        EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), c.out);
        if (c.text == nullptr)
            EXPECT_TRUE(reports.empty());
        else
            EXPECT_EQ(reports, std::vector<Report>{Report(hap_argOutOfRange, c.text)});
    }
    Req nan(FCOD_scaleClip, SE_COMMAND);  // NaN fits no band and is not snapped to a member
    nan.f64(NAN);
    EXPECT_EQ(run(nan), hap_illegalParmValue);
    // 1.0 is what the last row, 0.4, left behind.
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 1.0);
}

TEST_F(Actions, StepsMoveFromMemberToMemberAndClipOrCycleAtTheEnds) {
    write<Qzl_Float64>(IST_editTableCf, 5.0);
    Req one(FCOD_scaleClip, SE_COMMAND);
    one.step(1);
    EXPECT_EQ(run(one), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 10.0);

    write<Qzl_Float64>(IST_editTableCf, 5.0);
    Req twoClip(FCOD_scaleClip, SE_COMMAND);
    // From 5 the first step reaches 10 and the second has no member left. Clipping stays at 10,
    // while the cycling action further down goes on to 1.
    twoClip.step(2);
    EXPECT_EQ(run(twoClip), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 10.0);

    write<Qzl_Float64>(IST_editTableCf, 5.0);
    reports.clear();
    Req twoCycle(FCOD_scaleCycle, SE_COMMAND);
    twoCycle.step(2);
    EXPECT_EQ(run(twoCycle), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 1.0);
    EXPECT_TRUE(reports.empty());

    Req none(FCOD_scaleClip, SE_COMMAND);
    // No steps is a valid request and leaves the current member, 1, in place.
    none.step(0);
    EXPECT_EQ(run(none), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 1.0);

    // A step counts from the position of the current value in the list. 3 has no position, so the
    // step fails and the variable keeps its value instead of being snapped.
    write<Qzl_Float64>(IST_editTableCf, 3.0);  // no member
    Req from(FCOD_scaleClip, SE_COMMAND);
    from.step(1);
    EXPECT_EQ(run(from), hap_systemError);
    EXPECT_EQ(read<Qzl_Float64>(IST_editTableCf), 3.0);
}

TEST_F(Actions, SpecifiedGuardBandsKeepOrPickAsTheAttributesSay) {
    // Starts away from 2, so that the 2.0 below proves that 2.4 was taken into the band from 1.8
    // to 2.5.
    write<Qzl_Float64>(IST_offset_dbw, 5.0);
    Req inside(FCOD_specEnum, SE_COMMAND);
    inside.f64(2.4);
    EXPECT_EQ(run(inside), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_offset_dbw), 2.0);
    Req gap(FCOD_specEnum, SE_COMMAND);  // between the bands of 1 and 2; limErr alone
    gap.f64(1.7);
    EXPECT_EQ(run(gap), hap_OK);
    EXPECT_EQ(read<Qzl_Float64>(IST_offset_dbw), 2.0);
    // 2 is also the member nearest to 1.7, so the stored value alone does not tell keeping from
    // picking; the text of the report does. The request still succeeds although nothing changes.
    EXPECT_EQ(reports, std::vector<Report>{Report(hap_argOutOfRange, "outside numeric enum guard band; no change.")});
}
