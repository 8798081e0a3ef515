// Header matching, message units, separators, error recovery and the parse loop.
#include "tests/qzl/scpi/parser_fixture.h"

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// Three things gather across runs in these tests: eval.calls until it is cleared, stream.out until
// the stream is replaced, and the error queue until errors() empties it. Expected values after a
// second run() therefore often include the first one's output.
class Parser : public ParserFixture {};

// ---- header matching ----------------------------------------------------------------

struct HeaderCase {
    const char* input;
    const char* fcode;  // null: refused
    int subop;          // first header suffix (when fcode is set and >= 0)
    int error;          // SCPI error when refused
};

// A keyword matches in its short or its long form, in upper or lower case, and in nothing between:
// DISP and DISPLAY are taken, DISPL gives -113. A suffix left out counts as 1, so CALC gives 1
// just as CALC01 does, while a number the keyword does not take, as in CALC5, refuses the header.
TEST_F(Parser, HeadersMatchShortAndLongFormsDefaultsAndSuffixes) {
    const HeaderCase cases[] = {
        {"DISP:ENAB ON", "disp_enab", -1, 0},
        {"DISPLAY:ENABLE ON", "disp_enab", -1, 0},
        {"DiSpLaY:eNaB ON", "disp_enab", -1, 0},
        {"disp:enable on", "disp_enab", -1, 0},
        {"DISPL:ENAB ON", nullptr, 0, -113},
        {"DISP:ENABL ON", nullptr, 0, -113},
        {"FREQ 1", "sens_freq", 1, 0},
        {"SENS:FREQ 1", "sens_freq", 1, 0},
        {"SENS1:FREQ 1", "sens_freq", 1, 0},
        {"SENSE2:FREQ 1", "sens_freq", 2, 0},
        {"SENS4:FREQ 1", "sens_freq", 4, 0},
        {"SENS5:FREQ 1", nullptr, 0, -113},
        {"CALC:LIM:CLE", "calc_lim_cle", 1, 0},
        {"CALC01:LIM:CLE", "calc_lim_cle", 1, 0},
        {"CALC001:LIM:CLE:IMM", "calc_lim_cle", 1, 0},
        {"CALCULATE3:LIMIT:CLEAR", "calc_lim_cle", 3, 0},
        {"CALC02:LIM:CLE", nullptr, 0, -113},
        {"CALC5:LIM:CLE", nullptr, 0, -113},
        {"CALC:LIM:CLE?", nullptr, 0, -113},
        {"DIAG:BATT:CAP?", "diag_batt_cap", 1, 0},
        {"DIAG1:BATT:CAP?", "diag_batt_cap", 1, 0},
        {"DIAG0:BATT:CAP?", "diag_batt_cap", 0, 0},
        {"DIAGNOSTIC7:BATT:CAP?", "diag_batt_cap", 7, 0},
        {"DIAG65535:BATT:CAP?", "diag_batt_cap", 65535, 0},
        {"DIAG65536:BATT:CAP?", nullptr, 0, -113},
        {"ABOR", "abor", 1, 0},
        {"ABORT3", "abor", 3, 0},
        {"ABOR5", nullptr, 0, -113},
        {"ABOR:STAT", nullptr, 0, -113},
        {"CAL?", "cal_all", 1, 0},
        {"MEAS?", "meas", 1, 0},
        {"MEAS2:POW:AC?", "meas", 2, 0},
        {"*idn?", "idn", -1, 0},
        {"*IDN", nullptr, 0, -113},
        {"*RST?", nullptr, 0, -113},
        {"*FOO", nullptr, 0, -113},
        {"*_TRG?", nullptr, 0, -101},
        {"SYST:NCOE 1", "syst_ncoe", -1, 0},
        {"SYST:NCOEFFICIENTS 1", nullptr, 0, -112},
        {":SYST:ERR?", "syst_err", -1, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.input);
        eval.calls.clear();
        // Assigning a new value keeps the address of stream.head, which the parser has registered,
        // so the output is emptied without registering the streams again.
        stream = MemStream();
        run(std::string(c.input) + "\n");
        Strings got;
        for (const Call& call : eval.requests()) got.push_back(call.fcode);
        if (c.fcode) {
            // This has to be an ASSERT, because the suffix check below reads the first request and
            // there may be none.
            ASSERT_EQ(got, Strings{c.fcode});
            // A subop of -1 marks a header without a suffix, whose first level value means nothing
            // and is not compared.
            if (c.subop >= 0) {
                // The cast brings the value into the range 0 to 65535, so the suffix of DIAG65535
                // compares equal even if the level value is held as -1.
                EXPECT_EQ(Qzl_UInt16(eval.requests()[0].subops[0]), c.subop);
            }
            EXPECT_EQ(errors(), std::vector<int>{});
        } else {
            EXPECT_EQ(got, Strings{});
            EXPECT_EQ(errors(), std::vector<int>{c.error});
        }
    }
}

// Zero is a suffix of its own and must not be taken for a missing one: DIAG0:BIST:PEAK gives 0 and
// 1, where DIAG:BIST:PEAK2 gives 1 and 2.
TEST_F(Parser, TwoHeaderSuffixesEachKeepTheirValueZeroIncluded) {
    struct Case {
        const char* input;
        const char* fcode;  // null: refused with -113
        int first, second;
    };
    // The ranges differ by keyword. PEAK refuses 0 and 3, REC takes 0 as well as 65535, and 65536
    // is refused instead of wrapping round to 0.
    const Case cases[] = {
        {"DIAG0:BIST:PEAK2:GRAT?", "diag_bist_grat", 0, 2},
        {"DIAG0:BIST:PEAK:GRAT?", "diag_bist_grat", 0, 1},
        {"DIAG:BIST:PEAK2:GRAT?", "diag_bist_grat", 1, 2},
        {"DIAG9:BIST:PEAK01:GRAT?", "diag_bist_grat", 9, 1},
        {"DIAG0:BIST:PEAK0:GRAT?", nullptr, 0, 0},
        {"DIAG0:BIST:PEAK3:GRAT?", nullptr, 0, 0},
        {"DIAG:REC0:VAL 1", "diag_rec_val", 1, 0},
        {"DIAG0:REC0:VAL 1", "diag_rec_val", 0, 0},
        {"DIAG0:REC:VAL 1", "diag_rec_val", 0, 1},
        {"DIAG3:REC65535:VAL 1", "diag_rec_val", 3, 65535},
        {"DIAG0:REC65536:VAL 1", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        eval.calls.clear();
        stream = MemStream();
        run(std::string(c.input) + "\n");
        auto r = eval.requests();
        if (c.fcode == nullptr) {
            EXPECT_TRUE(r.empty());
            EXPECT_EQ(errors(), std::vector<int>{-113});
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].fcode, c.fcode);
        EXPECT_EQ(Qzl_UInt16(r[0].subops[0]), c.first);
        EXPECT_EQ(Qzl_UInt16(r[0].subops[1]), c.second);
        EXPECT_EQ(errors(), std::vector<int>{});
    }
    // The path with both values carries over to the next message unit.
    eval.calls.clear();
    run("DIAG0:BIST:PEAK2:GRAT?;GRAT?\n");
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 2u);
    // GRAT? alone is looked up beneath DIAG0:BIST:PEAK2, so the second request must carry 0 and 2
    // and not the defaults 1 and 1.
    EXPECT_EQ(r[1].subops[0], 0);
    EXPECT_EQ(r[1].subops[1], 2);
}

TEST_F(Parser, AnOmittedDefaultKeywordGivesTheSameRequest) {
    run("FREQ 1GHZ\nSENS1:FREQ 1GHZ\nSENS:FREQ 1GHZ\n");
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 3u);
    for (const Call& c : r) {
        EXPECT_EQ(c.fcode, "sens_freq");
        EXPECT_EQ(c.subops[0], 1);
        // The unit is applied before the evaluator sees the value: 1GHZ arrives as the number
        // 1000000000.
        EXPECT_EQ(c.parms, Strings{"F64:1000000000"});
    }
}

TEST_F(Parser, TheHeaderPathCarriesOverWithinAMessageOnly) {
    // COUN? has no path of its own and is looked up beside the header before it, under SENS2:AVER,
    // so it also takes over the suffix 2.
    run("SENS2:AVER:COUN 4;COUN?\n");
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].query);
    EXPECT_EQ(r[0].parms, Strings{"I16:4"});
    EXPECT_TRUE(r[1].query);
    EXPECT_EQ(r[1].fcode, "sens_aver_coun");
    EXPECT_EQ(r[1].subops[0], 2);

    eval.calls.clear();
    // The leading colon sends the lookup back to the root, where there is no COUN, so only the
    // first unit becomes a request.
    run("SENS2:AVER:COUN 4;:COUN?\n");
    EXPECT_EQ(eval.requests().size(), 1u);
    EXPECT_EQ(errors(), std::vector<int>{-113});

    eval.calls.clear();
    run("SENS2:AVER:COUN 4\nCOUN?\n");  // a new message starts at the root
    EXPECT_EQ(eval.requests().size(), 1u);
    EXPECT_EQ(errors(), std::vector<int>{-113});
}

// ---- separators and parameters --------------------------------------------------------

TEST_F(Parser, SeparatorsAndParameterCounts) {
    // The number is the single error expected, 0 for none. A trailing comma adds no parameter, so
    // "SENS:FREQ 1," passes, while "1 2" lacks its separator (-103), "1,2" has a parameter too
    // many (-108) and no value at all is a missing one (-109).
    const std::pair<const char*, int> cases[] = {
        {"SENS:FREQ 1", 0},       {"SENS:FREQ 1;", 0},      {"SENS:FREQ 1 ", 0},
        {"SENS:FREQ 1,", 0},      {"SENS:FREQ 1 2", -103},  {"SENS:FREQ,1", -103},
        {",1", -103},             {"SENS:FREQ", -109},      {"SENS:FREQ 1,2", -108},
        {"FREQ?:X", -103},        {"SENS:FREQ $1", -181},   {"SENS:FREQ ON", -224},
        {"SENS:FREQ 'a'", -158},  {"SENS:", -102},         {"SENS:FREQ:", -113},     {"SENS:AVER:COUN #H10", 0},
        {"DISP:WIND:NAME 1", -128}, {"SYST:DATA 'x'", -158},
    };
    for (const auto& [input, error] : cases) {
        SCOPED_TRACE(input);
        stream = MemStream();
        run(std::string(input) + "\n");
        // Comparing the whole list also catches a second error queued for the same mistake, not
        // just a wrong first one.
        EXPECT_EQ(errors(), error ? std::vector<int>{error} : std::vector<int>{});
    }
}

TEST_F(Parser, AnExecutionErrorSkipsToTheNextUnitOnly) {
    // 1E20 does not fit the 16-bit count, so the first unit fails with -222 while its parameters
    // are built and never becomes a request. The unit behind the semicolon still runs.
    run("SENS:AVER:COUN 1E20;:SENS:FREQ 1GHZ\n");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fcode, "sens_freq");
    // The end-of-message flag belongs to the last unit, and the failed unit before it must not
    // have used it up.
    EXPECT_TRUE(r[0].eom);
}

TEST_F(Parser, ACommandErrorDiscardsTheRestOfTheMessage) {
    // The unknown XYZ makes the position in the header tree meaningless, so the two units behind
    // it are dropped without errors of their own. Reading resumes after the line feed, with *OPC.
    run("XYZ;:SENS:FREQ 1GHZ;*RST\n*OPC\n");
    EXPECT_EQ(errors(), std::vector<int>{-113});
    Strings got;
    for (const Call& c : eval.requests()) got.push_back(c.fcode);
    EXPECT_EQ(got, Strings{"opc"});
}

TEST_F(Parser, OptionalParametersAreDefaultedByKind) {
    // An expression fits neither of the first two parameters, so "(@1)" moves on to the third
    // place and the ones passed over are filled with DEF. The fourth is filled in the same way,
    // which gives DEF, DEF, @1, DEF.
    run("MEAS? (@1)\nMEAS? DEF,DEF,(@1)\nMEAS?\n");
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].parms, (Strings{"DEF", "DEF", "EXPR:@1", "DEF"}));
    EXPECT_EQ(r[1].parms, r[0].parms);
    EXPECT_EQ(r[2].parms, (Strings{"DEF", "DEF", "DEF", "DEF"}));
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Parser, TheLargestRequestFitsTheWorkArea) {
    std::string values;
    // The values run from 1.5 to 151.5, and the work area has to hold all 151 of them at once as
    // 64-bit numbers. The last one, at index 150, shows that none was lost or overwritten.
    for (int i = 1; i <= 151; ++i) values += (i > 1 ? "," : "") + std::to_string(i) + ".5";
    run("DIAG:DSP:PEAK:BW:FILT:COEF " + values + "\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].parms.size(), 151u);
    EXPECT_EQ(r[0].parms[150], "F64:151.5");
}

TEST_F(Parser, BlockParametersKeepALineFeedThatEndsTheMessage) {
    run("SYST:DATA #15hello\n");
    // "#14" announces four data bytes: a, b, c and the line feed. That last code therefore counts
    // twice, as data that must reach the evaluator and as the end of the message, and the parser
    // must not wait for another.
    stream.feed("SYST:DATA #14abc\n");  // the last data byte is the message's line feed
    run("");
    auto r = eval.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].parms, Strings{"BLOCK:hello"});
    EXPECT_EQ(r[1].parms, Strings{"BLOCK:abc\n"});
    EXPECT_EQ(errors(), std::vector<int>{});
}

// ---- the parse loop --------------------------------------------------------------------

TEST_F(Parser, ResponsesAreSeparatedAndTerminated) {
    // Only the slot of *IDN? is filled. The one of *OPC? stays as the parser prepared it and
    // prints as +0.
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "idn") {
            out[0]->string.dataType = SE_DATA_STRING;
            out[0]->string.value = const_cast<char*>("METER");
        }
        return hap_OK;
    };
    EXPECT_EQ(run("*IDN?;*OPC?\n"), "\"METER\";+0\n");
    EXPECT_EQ(run("*RST\n"), "\"METER\";+0\n");  // no output at all
    size_t before = eval.calls.size();
    EXPECT_EQ(run("\n"), "\"METER\";+0\n");
    ASSERT_EQ(eval.calls.size(), before + 1);  // an empty message still ends at the evaluator
    EXPECT_EQ(eval.calls.back().fcode, "EOM");
}

TEST_F(Parser, AFailedQueryWritesNoResponse) {
    // A binding that reported its own error (hap_hapReported) failed: its
    // query answers nothing, the other queries of the message still do.
    eval.handler = [](const Call& c, Se_Parm**) { return c.fcode == "idn" ? hap_hapReported : hap_OK; };
    EXPECT_EQ(run("*IDN?\n"), "");
    // The answer is "+0" and not ";+0": a separator stands only between two answers, and the
    // failed *IDN? left none in front of it.
    EXPECT_EQ(run("*IDN?;*OPC?\n"), "+0\n");
    EXPECT_EQ(errors(), std::vector<int>{});  // reported by the binding, not again by the parser
}

TEST_F(Parser, AQueryAfterAnIndefiniteResponseIsRefused) {
    // An indefinite block, begun with "#0", has no count and ends only with the message, so no
    // further answer could be told apart from its data. The second query is refused with -440
    // instead.
    EXPECT_EQ(run("TRAC:DATA?;*OPC?\n"), "#0\n");  // the end of the message still follows
    EXPECT_EQ(errors(), std::vector<int>{-440});
}

TEST_F(Parser, GroupExecuteTriggerRunsTheTriggerBinding) {
    // GET is a code of the stream and not text; it arrives here outside a message and runs the
    // trigger binding as a query, whose unfilled numeric slot prints as zero.
    stream.feedCode(LEX_GET);
    run("");
    ASSERT_EQ(eval.requests().size(), 1u);
    EXPECT_EQ(eval.requests()[0].fcode, "trg_binding");
    EXPECT_TRUE(eval.requests()[0].query);
    EXPECT_EQ(stream.out, "+0.00000000E+000\n");

    eval.calls.clear();
    // The result hap_TRG asks the parser to run the trigger binding after *TRG itself, so the
    // evaluator is called twice for one command.
    eval.handler = [](const Call& c, Se_Parm**) { return c.fcode == "trg" ? hap_TRG : hap_OK; };
    run("*TRG\n");
    Strings got;
    for (const Call& c : eval.requests()) got.push_back(c.fcode);
    EXPECT_EQ(got, (Strings{"trg", "trg_binding"}));

    stream = MemStream();
    // The blank has already begun a message when the GET arrives, and a trigger inside a message
    // is refused with -105.
    stream.feed(" ");
    stream.feedCode(LEX_GET);
    run("\n");
    EXPECT_EQ(errors(), std::vector<int>{-105});
}

TEST_F(Parser, ACommandErrorOfTheEvaluatorEndsTheMessage) {
    // The evaluator's hap_headerNotFound has the same effect as a header the parser cannot find:
    // -113 is queued and the rest of the message is dropped, though FREQ itself matched.
    eval.handler = [](const Call& c, Se_Parm**) { return c.fcode == "sens_freq" ? hap_headerNotFound : hap_OK; };
    EXPECT_EQ(run("*OPC?;FREQ 1;*RST\n*OPC?\n"), "+0\n+0\n");
    EXPECT_EQ(errors(), std::vector<int>{-113});
    Strings got;
    for (const Call& c : eval.calls) got.push_back(c.fcode);
    // The rest of the first message is dropped, the evaluator hears that it
    // ended, and the next message starts afresh.
    EXPECT_EQ(got, (Strings{"opc", "sens_freq", "EOM", "opc"}));
}

// Every response message that was begun ends with its terminator before the
// parser waits for the next message, whatever error ends the program message:
// a client waiting for the line must not hang.  Over the LAN a message ends
// with a plain line feed; GPIB marks it as LEX_NL_END.
TEST_F(Parser, AResponseMessageEndsBeforeTheParserWaitsWhateverErrorEndsTheMessage) {
    struct Case {
        const char* input;
        const char* answer;  // what the client has when the parser waits
        std::vector<int> errors;
    };
    // The answers show how far a unit got. FREQ, XYZ and the count of 1E20 fail before anything is
    // written, which leaves "+0". SENS:AUTO? fails while its answer is being formatted, when the
    // separator is already out, which leaves "+0;".
    const Case cases[] = {
        {"*OPC?;FREQ 1;*OPC?\n", "+0\n", {-113}},       // command error of the evaluator
        {"*OPC?;XYZ\n", "+0\n", {-113}},                // command error of the parser, last unit
        {"*OPC?;XYZ;*OPC?\n", "+0\n", {-113}},          // ... with units behind it
        {"*OPC?;SENS:AVER:COUN 1E20\n", "+0\n", {-222}},  // execution error of a build routine
        {"*OPC?;SENS:AUTO?\n", "+0;\n", {-310}},         // a response that cannot be formatted
        {"*OPC?;SENS:AUTO?;*OPC?\n", "+0;\n", {-310}},   // ... with units behind it
        {"*OPC?;*OPC?\n", "+0;+0\n", {}},
    };
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "sens_auto" && out) out[0]->enumeration.value = 2;  // ONCE cannot be printed
        return c.fcode == "sens_freq" ? hap_headerNotFound : hap_OK;
    };
    for (bool lan : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(lan ? "LAN: " : "GPIB: ") + k.input);
            stream = MemStream();
            if (lan)
                stream.feedBytes(k.input);
            else
                stream.feed(k.input);
            run("");
            ASSERT_FALSE(stream.outWhenWaiting.empty());
            // The output at the first wait must equal the final output below, so the terminator
            // was written before the wait and nothing was added later.
            EXPECT_EQ(stream.outWhenWaiting.front(), k.answer);
            EXPECT_EQ(stream.out, k.answer);  // the units behind the error were dropped
            EXPECT_EQ(errors(), k.errors);
            // The stream is told once for the message that it has been parsed; an error path must
            // neither leave this out nor do it a second time.
            EXPECT_EQ(std::count(stream.controls.begin(), stream.controls.end(), int(Ioc_EOM_PARSED)), 1);
        }
    }
}

TEST_F(Parser, QuerySlotsThatDoNotFitAreNotEvaluated) {
    // Room for the request of *IDN? but not for its response slot.
    Qzl_UInt32 head = scpi_poolRound(sizeof(Scpi_MemoryPool));
    // The request ends in an array of parameter pointers, so its size is counted from the start of
    // parmPtr plus one pointer. Both parts are rounded up as the pool rounds them, which leaves
    // one SCPI_POOL_ALIGN unit for the response slot.
    Qzl_UInt32 request = scpi_poolRound(Qzl_UInt32(offsetof(Se_Fop, parmPtr) + sizeof(void*)));
    Scpi_Handle* small = open(head + request + SCPI_POOL_ALIGN);
    run("*IDN?\n", small);
    // The slots are taken from the pool before the evaluator is called, so running out gives -321
    // and no request with unusable slots.
    EXPECT_EQ(eval.requests().size(), 0u);
    EXPECT_EQ(errors(), std::vector<int>{-321});
}

// ---- what a parse keeps in the handle from one call to the next -------------------------

TEST_F(Parser, ALanguageSwitchedBetweenParsesIsTheOneTheNextParseUses) {
    run("*OPC\n");
    ASSERT_EQ(eval.requests().size(), 1u);
    // Without a table of common commands *OPC is an unknown header and gives -113, while SENS:FREQ
    // from the main tree still works.
    Scpi_LanguageHandle* withoutCommon = scpi_languageOpen(mem, test_scpi, nullptr, 0);
    ASSERT_NE(withoutCommon, nullptr);
    parser->registerHandle(parser, "languageHandle", withoutCommon);
    run("*OPC\nSENS:FREQ 1GHZ\n");
    EXPECT_EQ(errors(), std::vector<int>{-113});
    // The original language is registered again before the other one is closed, so that the parser
    // is never left holding a closed handle.
    parser->registerHandle(parser, "languageHandle", lang);
    run("*RST\n");
    withoutCommon->close(withoutCommon);
    Strings got;
    for (const Call& c : eval.requests()) got.push_back(c.fcode);
    EXPECT_EQ(got, (Strings{"opc", "sens_freq", "rst"}));
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Parser, StreamsAndEvaluatorRegisteredBetweenParsesAreTheOnesTheNextParseUses) {
    EXPECT_EQ(run("*OPC?\n"), "+0\n");
    // Both replacements are locals of this test, whereas the parser is closed later, in TearDown.
    // The fixture's own stream and evaluator are therefore registered again before the test ends.
    MemStream other;
    RecordingEvaluator otherEval;
    parser->registerHandle(parser, "inStream", &other.head);
    parser->registerHandle(parser, "outStream", &other.head);
    parser->registerHandle(parser, "semeval", otherEval.handle());
    other.feed("*OPC?;*RST\n");
    void* result = nullptr;
    EXPECT_EQ(parser->parse(parser, &result), hap_OK);
    EXPECT_EQ(other.out, "+0\n");
    // The first stream keeps its one answer, so nothing of the second parse leaked into it.
    EXPECT_EQ(stream.out, "+0\n");
    EXPECT_EQ(otherEval.requests().size(), 2u);
    EXPECT_EQ(eval.requests().size(), 1u);
    parser->registerHandle(parser, "inStream", &stream.head);
    parser->registerHandle(parser, "outStream", &stream.head);
    parser->registerHandle(parser, "semeval", eval.handle());
    EXPECT_EQ(run("*OPC?\n"), "+0\n+0\n");
}

TEST_F(Parser, AWorkAreaSetBetweenParsesIsTheOneTheNextParseUses) {
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "idn") {
            out[0]->string.dataType = SE_DATA_STRING;
            out[0]->string.value = const_cast<char*>("METER");
        }
        return hap_OK;
    };
    EXPECT_EQ(run("*IDN?\n"), "\"METER\"\n");
    // Room for the request of *IDN? but not for its response slot.
    Qzl_UInt32 head = scpi_poolRound(sizeof(Scpi_MemoryPool));
    Qzl_UInt32 request = scpi_poolRound(Qzl_UInt32(offsetof(Se_Fop, parmPtr) + sizeof(void*)));
    // The parser has already answered *IDN? from the full area. The same query now fails with
    // -321, so the new size counts and not the room the earlier parse had.
    ASSERT_EQ(parser->setWorkArea(parser, head + request + SCPI_POOL_ALIGN), hap_OK);
    run("*IDN?\n");
    EXPECT_EQ(errors(), std::vector<int>{-321});
    ASSERT_EQ(parser->setWorkArea(parser, SCPI_WORK_AREA_SIZE), hap_OK);
    EXPECT_EQ(run("*IDN?\n"), "\"METER\"\n\"METER\"\n");
    parser->setWorkArea(parser, 0);
    // parse() is called directly because run() expects hap_OK, and with a work area of 0 the parse
    // itself has to fail.
    void* result = nullptr;
    EXPECT_EQ(parser->parse(parser, &result), hap_systemError);
}

TEST_F(Parser, EachQueryFillsTheSlotsOfItsOwnResponses) {
    // Queries of different responses one after the other, within a message
    // and across messages and parses.
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "idn") {
            out[0]->string.dataType = SE_DATA_STRING;
            out[0]->string.value = const_cast<char*>("METER");
        }
        return hap_OK;
    };
    // Response slots left over from the query before would show here as a wrong answer, since the
    // string of *IDN? and the number of *OPC? take turns.
    EXPECT_EQ(run("*IDN?;*OPC?;*IDN?\n*OPC?\n"), "\"METER\";+0;\"METER\"\n+0\n");
    EXPECT_EQ(run("*IDN?\n"), "\"METER\";+0;\"METER\"\n+0\n\"METER\"\n");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Parser, DeviceClearAndEndOfInput) {
    int cleared = 0;
    // The plus sign turns the lambda into a plain function pointer, the form in which a callback
    // is registered; its state comes through the user pointer, here the counter.
    parser->registerFunction(parser, "DCASNotify", +[](Scpi_OpInfo*, void* u) { ++*static_cast<int*>(u); }, &cleared);
    stream.feed("SENS:FREQ 1");
    // The clear arrives in the middle of a unit that has no line feed yet. The parser has to call
    // the callback and go on with *RST in the same parse.
    stream.feedCode(LEX_DCAS);
    void* result = nullptr;
    stream.feed("*RST\n");
    EXPECT_EQ(parser->parse(parser, &result), hap_OK);
    // A result with all bits set is how parse() says that it stopped at the end of the input.
    EXPECT_EQ(result, reinterpret_cast<void*>(~std::uintptr_t(0)));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(eval.requests().back().fcode, "rst");
    // The operation record exists only during a parse, so a pointer to it must not be kept
    // afterwards.
    EXPECT_EQ(parser->opInfo, nullptr);
}

// Each of the parser's callbacks is taken only with its own type: one of the
// other type is refused as an unknown name is and leaves the registered one,
// which is called with the operation and the pointer it was registered with.
TEST_F(Parser, CallbacksAreTakenOnlyWithTheirOwnType) {
    struct Heard {
        int cleared = 0;
        Scpi_OpInfo* info = nullptr;
    } heard;
    Scpi_DCASNotify onClear = [](Scpi_OpInfo* info, void* u) {
        auto* h = static_cast<Heard*>(u);
        ++h->cleared;
        h->info = info;
    };
    Scpi_PMTNotify onPmt = [](Scpi_OpInfo*, Qzl_Happening, void*) { return hap_OK; };
    ASSERT_EQ(parser->registerFunction(parser, "DCASNotify", onClear, &heard), hap_OK);
    // The name is right and the type is not. Had the call been accepted, the user pointer would
    // now be null, which the check against &heard below rules out.
    EXPECT_EQ(parser->registerFunction(parser, "DCASNotify", onPmt, nullptr), hap_systemError);
    EXPECT_EQ(parser->registerFunction(parser, "PMTNotify", onClear, nullptr), hap_systemError);
    void* user = nullptr;
    EXPECT_EQ(parser->getFunction(parser, "DCASNotify", &user).get<Scpi_DCASNotify>(), onClear);
    // Asking for the registered callback under the other type gives null instead of a pointer that
    // would be called with the wrong arguments.
    EXPECT_EQ(parser->getFunction(parser, "DCASNotify", &user).get<Scpi_PMTNotify>(), nullptr);
    EXPECT_EQ(user, &heard);
    EXPECT_EQ(parser->getFunction(parser, "PMTNotify", &user), nullptr);

    stream.feed("SENS:FREQ 1");
    stream.feedCode(LEX_DCAS);
    stream.feed("*RST\n");
    void* result = nullptr;
    EXPECT_EQ(parser->parse(parser, &result), hap_OK);
    EXPECT_EQ(heard.cleared, 1);
    EXPECT_NE(heard.info, nullptr);
}

TEST_F(Parser, HandleRegistry) {
    Scpi_Handle* p = parser;
    EXPECT_EQ(p->getRev(p), 311);
    EXPECT_EQ(p->registerHandle(p, "unknown", this), hap_systemError);
    EXPECT_EQ(p->getHandle(p, "semeval"), eval.handle());
    EXPECT_EQ(p->getHandle(p, "opInfo"), nullptr);
    EXPECT_EQ(p->registerFunction(p, "Other", nullptr, nullptr), hap_systemError);
    EXPECT_EQ(p->heapAlloc(p, 4), nullptr);  // only while parsing
    // This parser is opened directly and not through open(), so TearDown does not know it and the
    // test closes it. It has no language, evaluator or streams, and its parse has to fail for that
    // reason.
    Scpi_Handle* bare = scpi_open(mem, 100);
    void* result;
    EXPECT_EQ(bare->parse(bare, &result), hap_systemError);
    bare->close(bare);
}

TEST(ScpiPool, AllocationsStopAtTheEndAndChangeNothing) {
    alignas(8) char area[64];
    Scpi_MemoryPool* pool = nullptr;
    ASSERT_NE(scpi_memInit(area, sizeof area, &pool), nullptr);
    char* start = scpi_memMark(pool);
    // A request for 0 bytes returns the current position and takes nothing, so the next allocation
    // may return the same address.
    EXPECT_EQ(scpi_memAlloc(0, pool), start);
    Qzl_UInt32 room = 0;
    scpi_memAllocMax(&room, pool);
    // One byte more than the room left is refused and the mark stays where it was; the full room
    // can still be had afterwards.
    EXPECT_EQ(scpi_memAlloc(room + 1, pool), nullptr);
    EXPECT_EQ(scpi_memMark(pool), start);
    EXPECT_EQ(scpi_memAlloc(room, pool), start);
    EXPECT_EQ(scpi_memAlloc(1, pool), nullptr);
    // Releasing to a mark gives back everything allocated since it. The 3 bytes taken next then
    // use up a whole SCPI_POOL_ALIGN unit, which keeps the following address aligned.
    scpi_memRelease(start, pool);
    EXPECT_EQ(scpi_memAlloc(3, pool), start);
    EXPECT_EQ(scpi_memMark(pool), start + SCPI_POOL_ALIGN);
}

TEST(ScpiLanguage, RevisionsOutsideTheParsersHundredAreRefused) {
    MemoryHandle mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
    // The copy lets the test change the revision without touching the table that the other tests
    // share.
    Scpi_Language other = *test_scpi;
    // The parser's revision is 311, so a language of 411 differs in the hundreds and is refused
    // with a null handle.
    other._moduleRevNumber_ = 411;
    EXPECT_EQ(scpi_languageOpen(mem, &other, nullptr, 0), nullptr);
    EXPECT_EQ(scpi_languageOpen(mem, nullptr, nullptr, 0), nullptr);
    Scpi_LanguageHandle* lh = scpi_languageOpen(mem, test_scpi, test_ieee_common, 0);
    ASSERT_NE(lh, nullptr);
    EXPECT_EQ(lh->getRev(lh), 311);
    lh->close(lh);
    mem->close(mem);
}

}  // namespace

namespace {

TEST_F(ParserFixture, TheBenchmarkMessagesParseCleanly) {
    std::string list = "SYST:LIST ";
    // std::to_string writes six decimals, so the list begins "1.250000,2.500000". It is sent as a
    // message of its own and is the third request, at index 2.
    for (int i = 1; i <= 100; ++i) list += (i > 1 ? "," : "") + std::to_string(i * 1.25);
    run("SENS1:AVER:COUN 16;:INIT:CONT ON\n" + list + "\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    ASSERT_EQ(eval.requests().size(), 3u);
    EXPECT_EQ(eval.requests()[2].parms.size(), 100u);
}

}  // namespace

#include "qzl/core/scpi_debug.h"

namespace {

// The parser's view of the traffic debugger: the first three operations.
struct FakeDebugger {
    // This has to stay the first member: the parser holds the address of the whole object as a
    // debugger handle, and of() casts that handle back.
    Sdbg_Struct s{};
    std::string command = "FOO\n";
    std::vector<Qzl_Happening> marked;
    std::vector<bool> completed;
    FakeDebugger() {
        s.errorFound = [](Sdbg_Handle* d, Qzl_Happening h) { of(d)->marked.push_back(h); };
        s.getCurrentCommand = [](Sdbg_Handle* d, char* buf, Qzl_UInt32 size) -> Qzl_Boolean {
            // The copy is cut to the size of the caller's buffer, and the result 1 says that a
            // command is available.
            std::snprintf(buf, size, "%s", of(d)->command.c_str());
            return 1;
        };
        s.commandComplete = [](Sdbg_Handle* d, Qzl_Boolean pmt) { of(d)->completed.push_back(pmt != 0); };
    }
    static FakeDebugger* of(Sdbg_Handle* d) { return reinterpret_cast<FakeDebugger*>(d); }
};

TEST_F(ParserFixture, ErrorsCarryTheDebuggersCommandText) {
    FakeDebugger dbg;
    parser->registerHandle(parser, "scpiDebug", reinterpret_cast<Sdbg_Handle*>(&dbg));
    run("FOO\n*RST\n");
    Qzl_Int16 number = 0;
    char text[256] = "";
    shr->readQueue(shr, sizeof text, &number, text, nullptr);
    EXPECT_EQ(number, -113);
    // The debugger gave the command with a line feed at its end, and the error text is expected to
    // have a blank in that place.
    EXPECT_NE(std::string(text).find("FOO "), std::string::npos) << text;
    EXPECT_FALSE(dbg.marked.empty());
    EXPECT_EQ(dbg.marked[0], hap_headerNotFound);
    EXPECT_FALSE(dbg.completed.empty());
}

}  // namespace

namespace {

// These stand outside the test because the hooks table stores their addresses and its functions,
// being plain pointers, can capture nothing.
volatile Qzl_Boolean languageSwitch = 0;
volatile Qzl_Boolean notScpiString = 0;
volatile Qzl_Int32 parseComplete = 0;
STREAM* gpibDebugStream = nullptr;
int interfaceCalls = 0;

const Scpi_OldModelHooks gpibHooks = {
    [] { return 0; }, [](int) { ++interfaceCalls; }, &notScpiString, &languageSwitch, nullptr, &parseComplete,
    &gpibDebugStream, nullptr,
};

// The hooks' flags and counters as a run starts: each run of a test that
// hands the parser these hooks starts them afresh.
void resetGpibHooks() {
    languageSwitch = 0;
    notScpiString = 0;
    parseComplete = 0;
    gpibDebugStream = nullptr;
    interfaceCalls = 0;
}

TEST_F(ParserFixture, TheGpibParserLeavesOnALanguageSwitch) {
    resetGpibHooks();
    // The hooks are global to the process, so they are taken away again right after the run;
    // otherwise later tests would parse with them too.
    scpi_oldModelHooks = &gpibHooks;
    eval.handler = [](const Call& c, Se_Parm**) {
        if (c.fcode == "rst") languageSwitch = 1;
        return hap_OK;
    };
    // Set to 1 beforehand so that the 0 found after the run proves that the parser cleared it.
    parseComplete = 1;
    run("*OPC;*RST\n*OPC\n");
    scpi_oldModelHooks = nullptr;
    Strings got;
    for (const Call& c : eval.requests()) got.push_back(c.fcode);
    EXPECT_EQ(got, (Strings{"opc", "rst"}));  // the rest belongs to the next language
    EXPECT_EQ(languageSwitch, 0);
    EXPECT_EQ(parseComplete, 0);
    EXPECT_EQ(interfaceCalls, 2);
    EXPECT_EQ(gpibDebugStream, &stream.head);
}

}  // namespace

namespace {

TEST_F(ParserFixture, AFormattingErrorEndsTheMessageAndIsNotified) {
    std::vector<Qzl_Happening> notified;
    parser->registerFunction(parser, "PMTNotify",
                             +[](Scpi_OpInfo*, Qzl_Happening s, void* u) -> Qzl_Happening {
                                 static_cast<std::vector<Qzl_Happening>*>(u)->push_back(s);
                                 return hap_OK;
                             },
                             &notified);
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "sens_auto" && out) out[0]->enumeration.value = 2;  // ONCE cannot be printed
        return hap_OK;
    };
    run("*OPC?;SENS:AUTO?\n*RST\n");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    // One notification comes for each message: the first ends with the formatter's error, the
    // second with hap_OK for *RST.
    EXPECT_EQ(notified, (std::vector<Qzl_Happening>{hap_formatterError, hap_OK}));
    Strings got;
    for (const Call& c : eval.calls) got.push_back(c.fcode);
    // The failed query is followed by an end-of-message call of its own, so the evaluator can
    // finish the first message before *RST begins the next.
    EXPECT_EQ(got, (Strings{"opc", "sens_auto", "EOM", "rst"}));
}

}  // namespace

#include "tests/support/run_stream.h"

namespace {

// What one parse call made of an input: the requests, the response, the
// errors queued and the parse call's result.
struct Outcome {
    std::vector<std::string> requests;
    std::string response;
    std::vector<int> errors;
    // Set when parse() returned a result that is not null.
    bool endOfInput = false;
    bool operator==(const Outcome&) const = default;
};

// A stream that lends its input in runs must give the parser exactly what
// the same input gives code by code.  In the texts '\n' ends a message and
// '~' stands before a stream code: G a GET, C a device clear, E a message
// end without a line feed, U unterminated, X the end of the input.
class LentRuns : public ParserFixture {
protected:
    // "SENS:FREQ 1~C*RST\n" becomes the eleven characters up to the 1, then LEX_DCAS, the four of
    // *RST and LEX_NL_END. A '~' at the very end of the text stands for itself.
    static std::vector<LEX_CHAR> codes(const std::string& text) {
        std::vector<LEX_CHAR> c;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                c.push_back(LEX_NL_END);
            } else if (text[i] == '~' && i + 1 < text.size()) {
                switch (text[++i]) {
                    case 'G': c.push_back(LEX_GET); break;
                    case 'C': c.push_back(LEX_DCAS); break;
                    case 'E': c.push_back(LEX_END); break;
                    case 'U': c.push_back(LEX_UNTERM); break;
                    default: c.push_back(LEX_EOF); break;
                }
            } else {
                // The step through unsigned char keeps a byte above 127 from turning into a
                // negative code.
                c.push_back(LEX_CHAR(static_cast<unsigned char>(text[i])));
            }
        }
        return c;
    }

    // A piece of 0 gives the codes one by one, and any other value is the length of the runs lent.
    // The calls are cleared before the parse and the error queue is emptied after it, so each
    // Outcome belongs to one input only.
    Outcome parse(const std::string& text, size_t piece) {
        runs.start(codes(text), piece);
        lentParser->registerHandle(lentParser, "inStream", &runs.head);
        lentParser->registerHandle(lentParser, "outStream", &runs.head);
        eval.calls.clear();
        void* result = nullptr;
        EXPECT_EQ(lentParser->parse(lentParser, &result), hap_OK);
        Outcome o;
        // All calls are taken, the end-of-message ones too, so the comparison also covers when the
        // evaluator was told that a message had ended.
        for (const Call& c : eval.calls) {
            std::string r = c.fcode + (c.query ? "?" : "") + (c.eom ? " eom" : "");
            for (const std::string& p : c.parms) r += " " + p;
            o.requests.push_back(r);
        }
        o.response = runs.out;
        o.errors = errors();
        o.endOfInput = result != nullptr;
        return o;
    }

    void SetUp() override {
        // The fixture comes first because open() needs its memory manager and language. open()
        // also enters the second parser in the list that TearDown closes.
        ParserFixture::SetUp();
        lentParser = open();
    }

    // *IDN? answers "METER".
    void answerIdentity() {
        eval.handler = [](const Call& c, Se_Parm** out) {
            if (out && out[0] && c.fcode == "idn") {
                out[0]->string.dataType = SE_DATA_STRING;
                out[0]->string.value = const_cast<char*>("METER");
            }
            return Qzl_Happening(hap_OK);
        };
    }

    RunStream runs;
    Scpi_Handle* lentParser = nullptr;
};

TEST_F(LentRuns, GiveWhatTheSameCodesGiveOneByOne) {
    answerIdentity();
    const std::vector<std::string> inputs = {
        "*IDN?\n",
        "*IDN?",
        "*IDN?~E",
        "SENS1:AVER:COUN 16;:INIT:CONT ON\n*IDN?\n",
        "  sens2:freq   1.5E+3 MHZ ; AVER:COUN  +7\n",
        "SENS:FREQ .5e-2;FREQ 12E;FREQ 3 e 2\n",
        "SYST:DATA #15hello\nSYST:DATA #14abc\n",
        "SYST:MNEM 'it''s';MNEM \"a\"\"b\"\n",
        "DIAG:SETV #HfF;SETV #Q17;SETV #B101\n",
        "MEAS? DEF,DEF,(@1,2)\nMEAS? (@(1))\n",
        "SENS:FREQ 1;BOGUS 2;AVER:COUN 3\n*IDN?\n",
        "SENS:FREQ 1~C*RST\n",
        "~G*IDN?\n~G",
        "*IDN?;*IDN?\n*IDN?~U\n",
        "ABORTIVEMNEMONICTOOLONGFORTHEPARSER\n*RST\n",
        "SENS:FREQ 1.0.0\n:\n;;\n\n",
        "SENS:FREQ 1~X*RST\n",
        "\"unterminated\n",
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text);
        const Outcome oneByOne = parse(text, 0);
        // The lengths move the borders between runs to different places: runs of 3 split "*IDN?"
        // after "*ID", and 64 is longer than any of the inputs.
        for (size_t piece : {1, 2, 3, 5, 64}) {
            SCOPED_TRACE("runs of " + std::to_string(piece));
            EXPECT_EQ(parse(text, piece), oneByOne);
        }
    }
}

// A connection keeps the header of the last common query it sent: the same
// codes sent again give what reading them gives, whatever follows them, and
// codes that only begin like them, or a language without that header, are
// read anew.
TEST_F(LentRuns, ACommonQuerySentAgainGivesWhatReadingItGives) {
    answerIdentity();
    // In turn on one connection: each unit after the one that kept it.
    const std::vector<std::string> inputs = {
        "*IDN?\n",         "*IDN?\n",  "*idn?\n",       "*IDN?\n",    "*IDN?;*OPC?\n", "*IDN?\n*IDN?\n",
        "*IDN? \n",        "*IDN?\n",  "*IDN?~E",       "*IDN?~E",    "*IDN?X\n",      "*IDN?\n",
        "*IDN?:SENS\n",    "*IDN\n",   "*IDN\n",        "*IDN?~U\n",  "*OPC?\n",       "*OPC?\n",
        "*OPC\n",          "*OPC\n",   "*OPC?\n",       "*OPC\n*OPC?\n", "*IDN?",       "*XYZ?\n",
        "*XYZ?\n",         "*RST\n",   "*RST\nSENS:FREQ 1\n", "*RST\n",
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text);
        // Each text is read twice in a row by the same parser, so the second reading meets the
        // header that the first one left. The order of the list matters as well: "*IDN?X" and
        // "*IDN" follow a full "*IDN?" that they resemble only in part.
        const Outcome oneByOne = parse(text, 0);
        EXPECT_EQ(parse(text, 64), oneByOne);
    }

    Scpi_LanguageHandle* withoutCommon = scpi_languageOpen(mem, test_scpi, nullptr, 0);
    ASSERT_NE(withoutCommon, nullptr);
    // This parse leaves *OPC? as the last header read. After the switch to a language without it
    // the same codes must give -113 and no answer, so the kept header may not outlive its
    // language.
    EXPECT_EQ(parse("*OPC?\n", 64).response, "+0\n");
    lentParser->registerHandle(lentParser, "languageHandle", withoutCommon);
    const Outcome without = parse("*OPC?\n", 64);
    EXPECT_EQ(without.errors, std::vector<int>{-113});
    EXPECT_EQ(without.response, "");
    lentParser->registerHandle(lentParser, "languageHandle", lang);
    EXPECT_EQ(parse("*OPC?\n", 64).response, "+0\n");
    withoutCommon->close(withoutCommon);
}

TEST_F(LentRuns, TheEndOfTheInputRightAfterAMessageEndsTheParseOnceTheMessageIsDone) {
    struct Case {
        const char* input;
        std::vector<int> errors;
        const char* response;
    };
    const Case cases[] = {
        {"*RST\n", {}, ""},
        {"*OPC?\n", {}, "+0\n"},
        {"XYZ\n", {-113}, ""},  // reported although nothing follows it
        {"SENS:AVER:COUN 1E20\n", {-222}, ""},
        {"SYST:DATA #14abc\n", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Runs of 64 are longer than any message here, so the parser can see the end of the input
        // directly behind the message. It still has to carry out the message, answer it and queue
        // its error before it stops.
        const Outcome o = parse(c.input, 64);
        EXPECT_TRUE(o.endOfInput);
        EXPECT_EQ(o.response, c.response);
        EXPECT_EQ(o.errors, c.errors);
        // For XYZ there is no request proper; what counts here is the end-of-message call, which
        // the Outcome lists too.
        EXPECT_FALSE(o.requests.empty());  // the message reached the evaluator
    }
}

}  // namespace
