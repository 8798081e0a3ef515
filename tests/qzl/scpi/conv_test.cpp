// Lexer limits, parameter builders (through the parser) and response formatters.
#include "qzl/core/int64.h"
#include "qzl/core/scum.h"
#include "qzl/scpi/scpi_lex.h"
#include "qzl/scpi/scpi_parser.h"
#include "tests/qzl/scpi/parser_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class Builders : public ParserFixture {
protected:
    // The one parameter the evaluator saw, or the SCPI error.
    std::string param(const std::string& command) {
        eval.calls.clear();
        stream = MemStream();
        run(command + "\n");
        std::vector<int> e = errors();
        if (!e.empty()) return "error " + std::to_string(e[0]);
        auto r = eval.requests();
        if (r.size() != 1 || r[0].parms.size() != 1) return "no request";
        return r[0].parms[0];
    }
};

TEST_F(Builders, NumbersRoundConvertAndScale) {
    const std::pair<const char*, const char*> cases[] = {
        // Int16: halves away from zero, range after rounding.
        {"SENS:AVER:COUN 2.5", "I16:3"},       {"SENS:AVER:COUN 0.5", "I16:1"},
        {"SENS:AVER:COUN -0.5", "I16:-1"},     {"SENS:AVER:COUN 0.49", "I16:0"},
        {"SENS:AVER:COUN 0.099", "I16:0"},     {"SENS:AVER:COUN 32767.4", "I16:32767"},
        {"SENS:AVER:COUN 32767.5", "error -222"}, {"SENS:AVER:COUN -32768.4", "I16:-32768"},
        {"SENS:AVER:COUN -32768.5", "error -222"}, {"SENS:AVER:COUN 1E5", "error -222"},
        {"SENS:AVER:COUN 1.5E3", "I16:1500"},  {"SENS:AVER:COUN 1 E 3", "I16:1000"},
        {"SENS:AVER:COUN 12345678901234567890E-16", "I16:1235"},
        {"SENS:AVER:COUN #HFFFF", "I16:-1"},   {"SENS:AVER:COUN #H10000", "error -222"},
        {"SENS:AVER:COUN #B", "error -121"},   {"SENS:AVER:COUN #H00FF", "I16:255"},
        {"SENS:AVER:COUN MIN", "MIN"},         {"SENS:AVER:COUN MAXIMUM", "MAX"},
        {"SENS:AVER:COUN MINI", "error -224"}, {"SENS:AVER:COUN UP", "STEP:1"},
        {"SENS:AVER:COUN 1V", "error -138"},
        // Float64 with the frequency suffixes.
        {"SENS:FREQ 1GHZ", "F64:1000000000"},       {"SENS:FREQ 1MHZ", "F64:1000000"},
        {"SENS:FREQ 1MAHZ", "F64:1000000"},    {"SENS:FREQ 1KHZ", "F64:1000"},
        {"SENS:FREQ 1UHZ", "F64:1e-06"},       {"SENS:FREQ 1HZ", "F64:1"},
        {"SENS:FREQ 1 hz", "F64:1"},           {"SENS:FREQ 1XHZ", "error -131"},
        {"SENS:FREQ 1ABCDEFGHIJKLMN", "error -134"},
        {"SENS:FREQ 9.91E37", "F64:nan"},      {"SENS:FREQ 9.9E37", "F64:inf"},
        {"SENS:FREQ -9.9E37", "F64:-inf"},     {"SENS:FREQ 9.95E37", "error -222"},
        {"SENS:FREQ 1E38", "error -222"},      {"SENS:FREQ 1E300", "error -222"},
        {"SENS:FREQ 1E32760", "error -123"},   {"SENS:FREQ NAN", "F64:nan"},
        {"SENS:FREQ #HFFFFFFFF", "F64:4294967295"}, {"SENS:FREQ #H100000000", "error -222"},
        {"SENS:FREQ +", "error -121"},         {"SENS:FREQ 1..2", "error -121"},
        // Times and powers.
        {"SENS:POW:TIME 100MS", "F64:0.1"},    {"SENS:POW:TIME 2", "F64:2"},
        {"SENS:POW:TIME 3US", "F64:3e-06"},    {"SENS:POW:OFFS -30DBM", "F64:-30"},
        {"SENS:POW:OFFS 1MW", "F64:0.001"},    {"SENS:POW:OFFS 1DBUW", "F64:1"},
        {"SENS:POW:OFFS 1KDBM", "error -131"}, {"SENS:POW:OFFS 5", "F64:5"},
        // Booleans and OFF/ON/ONCE.
        {"DISP:ENAB ON", "BOOL:1"},            {"DISP:ENAB OFF", "BOOL:0"},
        {"DISP:ENAB 0.5", "BOOL:1"},           {"DISP:ENAB -1", "BOOL:1"},
        {"DISP:ENAB 0.4", "BOOL:0"},           {"DISP:ENAB 1V", "error -138"},
        {"DISP:ENAB TRUE", "error -224"},      {"SENS:AUTO 2", "ENUM:1"},
        {"SENS:AUTO ONCE", "ENUM:2"},
        // An enumeration given by its number.
        {"DIAG:SETV 13", "ENUM:13"},           {"DIAG:SETV 2.5", "ENUM:3"},
        {"DIAG:SETV 1V", "error -138"},        {"DIAG:SETV V13", "error -148"},
        // Text.
        {"SYST:MNEM ABCDEFGHIJKL", "CHAR:ABCDEFGHIJKL"},
        {"SYST:MNEM ABCDEFGHIJKLM", "error -112"},
        {"DISP:WIND:NAME 'it''s'", "STR:it's"}, {"DISP:WIND:NAME \"a\"\"b\"", "STR:a\"b"},
        {"DISP:WIND:NAME 'x", "error -151"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command);
        EXPECT_EQ(param(command), expected);
    }
}

// A number's scale counts every place after the point, the mantissa's empty
// places too; at -32768 the number has too many digits (-124).  ".0{z}1"
// has a scale of -(z + 16).
TEST_F(Builders, TheScaleOfANumberStopsAtItsLimit) {
    const std::pair<int, const char*> cases[] = {
        {32751, "I16:0"}, {32752, "error -124"}, {32768, "error -124"},
    };
    for (const auto& [zeros, expected] : cases)
        EXPECT_EQ(param("SENS:AVER:COUN ." + std::string(size_t(zeros), '0') + "1"), expected) << zeros << " zeros";
}

TEST_F(Builders, StringsHoldAtMost254CharactersAndAreReadToTheirEnd) {
    std::string s254(254, 'a');
    EXPECT_EQ(param("DISP:WIND:NAME '" + s254 + "'"), "STR:" + s254);
    std::string doubled = std::string(252, 'b') + "''";  // 253 characters
    EXPECT_EQ(param("DISP:WIND:NAME '" + doubled + "'"), "STR:" + std::string(252, 'b') + "'");

    // 255 characters: -223 once the closing quote is read; the ';' inside is text.
    stream = MemStream();
    eval.calls.clear();
    run("DISP:WIND:NAME '" + std::string(255, 'c') + ";XYZ';*RST\n");
    EXPECT_EQ(errors(), std::vector<int>{-223});
    Strings got;
    for (const Call& c : eval.requests()) got.push_back(c.fcode);
    EXPECT_EQ(got, Strings{"rst"});
}

// ---- the lexer ----------------------------------------------------------------------------

struct Lexed {
    Qzl_Int16 kind;
    Scpi_InputItem item;
};

Lexed lexOne(const std::string& text, Scpi_MemoryPool* pool) {
    MemStream s;
    s.feedBytes(text);
    Lexed l{};
    l.kind = scpi_lex(&s.head, &l.item, pool);
    return l;
}

TEST(ScpiLexer, DecimalNumbersNonDecimalDigitsAndSuffixes) {
    alignas(8) char area[2048];
    Scpi_MemoryPool* pool = nullptr;
    scpi_memInit(area, sizeof area, &pool);

    Lexed l = lexOne("1.5E3;", pool);
    ASSERT_EQ(l.kind, SCPI_TOK_DECIMAL);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.mantissa[0], 1);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.mantissa[1], 5);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.mantissa[2], 0);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.exponent, -12);

    l = lexOne("0;", pool);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.exponent, -15);

    l = lexOne("1EV;", pool);
    EXPECT_EQ(std::string(l.item.decimal.suffix.string, size_t(l.item.decimal.suffix.index)), "EV");
    l = lexOne("1E;", pool);
    EXPECT_EQ(std::string(l.item.decimal.suffix.string, size_t(l.item.decimal.suffix.index)), "E");

    l = lexOne("12345678901234567890;", pool);
    EXPECT_EQ(l.item.decimal.ebcd.bcd.exponent, 4);
    EXPECT_EQ(l.item.decimal.ebcd.ext.length, 4);

    l = lexOne("#H00FF;", pool);
    ASSERT_EQ(l.kind, SCPI_TOK_NONDECIMAL);
    EXPECT_STREQ(l.item.nond.ptr, "FF");
    l = lexOne("#h000;", pool);
    EXPECT_STREQ(l.item.nond.ptr, "0");
    EXPECT_EQ(lexOne("#B;", pool).kind, hap_badNonDDigit);
    EXPECT_EQ(lexOne("#X", pool).kind, hap_badNonDType);

    EXPECT_EQ(lexOne("ABCDEFGHIJKL ", pool).kind, SCPI_TOK_MNEMONIC);
    EXPECT_EQ(lexOne("ABCDEFGHIJKLM ", pool).kind, hap_IDTooLong);
    EXPECT_EQ(lexOne("FREQ?", pool).kind, SCPI_TOK_MNEMONIC_QUERY);
    EXPECT_EQ(lexOne("_X", pool).kind, hap_invalidChar);
    EXPECT_EQ(lexOne("$1", pool).kind, SCPI_TOK_MACRO_PARM);
}

// A stream lends the first codes of its input as a run and hands out the
// rest through getChar: wherever the run ends, a mnemonic comes out as it
// does with no run at all, and the reader stands on the same next code.
TEST(ScpiLexer, AMnemonicReadsTheSameAcrossTheEndOfALentRun) {
    alignas(8) char area[2048];
    Scpi_MemoryPool* pool = nullptr;
    scpi_memInit(area, sizeof area, &pool);
    for (std::string text : {"FREQ?", "IDN:X", "Sens1 4", "ABCDEFGHIJKL ", "ABCDEFGHIJKLM ", "AB_9;"}) {
        Lexed plain = lexOne(text, pool);
        for (size_t split = 0; split <= text.size(); ++split) {
            SCOPED_TRACE(text + " lent up to " + std::to_string(split));
            std::vector<LEX_CHAR> lent(text.begin(), text.begin() + long(split));
            STREAMRun run;
            run.lend(lent.data(), lent.data() + lent.size(), false);
            MemStream s;
            s.feedBytes(text.substr(split));
            Scpi_LexInput in{&s.head, &run, false};
            Scpi_InputItem item;
            Qzl_Int16 kind = scpi_lex(&in, &item, pool);
            ASSERT_EQ(kind, plain.kind);
            if (kind > 0) {
                EXPECT_EQ(std::string(item.id.data, size_t(item.id.index)),
                          std::string(plain.item.id.data, size_t(plain.item.id.index)));
            }
            int next = run.holdsCode() ? *run.next : s.getChar(&s.head);
            MemStream rest;
            rest.feedBytes(text);
            Scpi_InputItem ignored;
            scpi_lex(&rest.head, &ignored, pool);
            EXPECT_EQ(next, rest.getChar(&rest.head));
        }
    }
}

// A mnemonic against an entry "SHORT\0rest\0": equal to the short or the long
// form, else ordered as the long form (the tree levels' sort order).
TEST(ScpiHeaderMatch, AMnemonicMatchesEitherFormAndIsOrderedByTheLongOne) {
    const struct {
        const char* mnemonic;
        const char* entry;
        int order;
    } cases[] = {
        {"FREQ", "FREQ\0UENCY", 0},  {"FREQUENCY", "FREQ\0UENCY", 0}, {"FRE", "FREQ\0UENCY", -1},
        {"FREQU", "FREQ\0UENCY", -1}, {"FREQUENCYX", "FREQ\0UENCY", 1}, {"FREA", "FREQ\0UENCY", -1},
        {"FREZ", "FREQ\0UENCY", 1},   {"FREQA", "FREQ\0UENCY", -1},   {"FREQZ", "FREQ\0UENCY", 1},
        {"UP", "UP\0", 0},             {"UPX", "UP\0", 1},               {"U", "UP\0", -1},
        {"", "UP\0", -1},              {"IDN", "IDN\0", 0},              {"ID1", "IDN\0", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scpi_compare(c.mnemonic, Qzl_Index16(std::strlen(c.mnemonic)), c.entry), c.order)
            << c.mnemonic << " against " << c.entry;
}

TEST(ScpiLexer, CleanupStopsAtALineFeedOrBeforeAnEndCode) {
    MemStream s;
    s.feedBytes("abc;def\nX");
    scpi_lexCleanup(&s.head);
    EXPECT_EQ(MemStream::getChar(&s.head), 'X');

    MemStream t;
    t.feedBytes("abc");
    t.feedCode(LEX_GET);
    t.feedBytes("d");
    t.feedCode(LEX_END);
    scpi_lexCleanup(&t.head);
    EXPECT_EQ(MemStream::getChar(&t.head), LEX_END);
}

TEST(ScpiLexer, ExpressionsNestAndStopAtTheirLimits) {
    auto expr = [](const std::string& body, Qzl_Int16 room0, std::string* text) {
        MemStream s;
        s.feedBytes(body);
        char buf[300] = {};
        char* d = buf;
        Qzl_Int16 room = room0;
        Qzl_Happening h = scpi_lexExpression(&s.head, &d, &room);
        *text = std::string(buf, size_t(d - buf));
        return h;
    };
    std::string t;
    EXPECT_EQ(expr("@1,(2))", 20, &t), hap_OK);
    EXPECT_EQ(t, "@1,(2)");
    EXPECT_EQ(expr("'a)b')", 20, &t), hap_OK);
    EXPECT_EQ(t, "'a)b'");
    EXPECT_EQ(expr("abc)", 3, &t), hap_OK);
    EXPECT_EQ(expr("abcd)", 3, &t), hap_exprTooLong);
    EXPECT_EQ(expr("((((((1))))))", 50, &t), hap_exprInvalid);
    EXPECT_EQ(expr("#13a)b)", 20, &t), hap_OK);
    EXPECT_EQ(t, "#13a)b");
}

// ---- formatters --------------------------------------------------------------------------------

class Formatters : public ParserFixture {
protected:
    std::string format(Scpi_FormatRoutine f, Se_Parm& slot, Qzl_Happening expect = hap_OK,
                       const Scpi_EnumTable* table = nullptr) {
        MemStream s;
        EXPECT_EQ(f(&s.head, &slot, table, nullptr, nullptr), expect);
        return s.out;
    }
};

TEST_F(Formatters, Numbers) {
    Se_Parm p{};
    const std::pair<double, const char*> f64[] = {
        {0.0, "+0.00000000E+000"},  {1.5, "+1.50000000E+000"},  {-0.001, "-1.00000000E-003"},
        {1e30, "+1.00000000E+030"}, {1e100, "9.9E37"}, {123.456789, "+1.23456789E+002"}, {1e-309, "+0.00000000E+000"},
        {std::nan(""), "9.91E37"},   {1e38, "9.9E37"},              {-1e38, "-9.9E37"},
        {9.91e37, "9.91E37"},
    };
    for (const auto& [v, text] : f64) {
        p.f64.value = v;
        EXPECT_EQ(format(scpi_formQzlFloat64NR3, p), text) << v;
    }
    p.f32.value = 9.9999999f;
    EXPECT_EQ(format(scpi_formQzlFloat32NR3, p), "+1.00000000E+001");
    p.f32.value = 1.2345678f;
    EXPECT_EQ(format(scpi_formQzlFloat32NR3, p), "+1.23456800E+000");

    p.i16.value = 0;
    EXPECT_EQ(format(scpi_formQzlInt16, p), "+0");
    p.i16.value = -1;
    EXPECT_EQ(format(scpi_formQzlInt16, p), "-1");
    p.u16.value = 65535;
    EXPECT_EQ(format(scpi_formQzlUInt16NR1, p), "+65535");
    p.i32.value = INT32_MIN;
    EXPECT_EQ(format(scpi_formQzlInt32, p), "-2147483648");
    p.i16.value = 3;
    EXPECT_EQ(format(scpi_formQzlInt16NR3, p), "+3.00000000E+000");
    p.i64.value = qzl_mki64(INT64_MIN);
    EXPECT_EQ(format(scpi_formQzlInt64, p), "-9223372036854775808");
    p.i64.value = qzl_mki64(1000000000000LL);
    EXPECT_EQ(format(scpi_formQzlInt64NR1, p), "+1000000000000");
    p.u64.value = qzl_mku64(UINT64_MAX);
    EXPECT_EQ(format(scpi_formQzlUInt64, p), "+18446744073709551615");
}

TEST_F(Formatters, BooleansMnemonicsStringsAndBlocks) {
    Se_Parm p{};
    p.boolean.value = 2;
    EXPECT_EQ(format(scpi_formQzlBoolean, p), "1");
    p.enumeration.value = 2;
    EXPECT_EQ(format(scpi_formQzlAuto, p, hap_formatterError), "");
    static const char* const names[] = {"OFF\0", "ON\0", "ONCE\0", "MIN\0IMUM", nullptr};
    static const Qzl_Index16 values[] = {0, 1, 2, 1};
    const Scpi_EnumTable table{names, values};
    p.enumeration.value = 1;
    EXPECT_EQ(format(scpi_formQzlEnum, p, hap_OK, &table), "ON");
    p.enumeration.value = 7;
    EXPECT_EQ(format(scpi_formQzlEnum, p, hap_formatterError, &table), "");
    EXPECT_EQ(format(scpi_formQzlEnum, p, hap_noCharTable), "");

    p.string.value = const_cast<char*>("a\"b");
    EXPECT_EQ(format(scpi_formQzlStringQuoted, p), "\"a\"\"b\"");
    EXPECT_EQ(format(scpi_formQzlStringUnquoted, p), "a\"b");
    p.string.value = const_cast<char*>("");
    EXPECT_EQ(format(scpi_formQzlStringQuoted, p), "\"\"");

    std::string data(1234, 'z');
    p.block.value = {1234, reinterpret_cast<Qzl_UInt8*>(data.data())};
    EXPECT_EQ(format(scpi_formQzlDefBlock, p), "#41234" + data);
    EXPECT_EQ(format(scpi_formUnbuffQzlDefBlock, p), "#41234" + data);
    p.block.value = {5, reinterpret_cast<Qzl_UInt8*>(const_cast<char*>("hello"))};
    EXPECT_EQ(format(scpi_formQzlDefBlock, p), "#15hello");
    EXPECT_EQ(format(scpi_formQzlIndefBlock, p, hap_impliedRMT), "#0hello");
    EXPECT_EQ(format(scpi_formQzlLrnDefBlock, p), ":SYST:SET #15hello");
    p.block.value = {0, nullptr};
    EXPECT_EQ(format(scpi_formQzlDefBlock, p), "#10");
    EXPECT_EQ(format(scpi_formQzlLrnDefBlock, p), ":SYST:SET #10");
}

TEST_F(Formatters, EachConnectionKeepsItsOwnLastFloatText) {
    Scpi_Handle* other = open();
    eval.handler = [](const Call& c, Se_Parm** out) {
        if (c.fcode == "sens_freq") out[0]->f64.value = c.subops[0] == 2 ? 2.5 : 1.5;
        return hap_OK;
    };
    run("SENS1:FREQ?\n", parser);
    run("SENS2:FREQ?\n", other);
    EXPECT_STREQ(scpi_result65x(parser), "+1.50000000E+000");
    EXPECT_STREQ(scpi_result65x(other), "+2.50000000E+000");
}

// A units converter that scales by the descriptors' rscale (enough to see the path).
struct FakeScum {
    Scum_Handle h{};
    static Qzl_Happening convert(Scum_Handle*, void* out, const void* in, Qzl_Type typeOut,
                                 const Scum_ScalingUnitStruct* sudOut, Qzl_Type typeIn, const Scum_ScalingUnitStruct* sudIn) {
        double v = 0;
        if (typeIn == QZL_TYPE_BCD) {
            Qzl_BCD b = *static_cast<const Qzl_BCD*>(in);
            cvt_BCD2Float64(&b, &v, 0);
        } else if (typeIn == QZL_TYPE_F64) {
            v = *static_cast<const double*>(in);
        }
        v = v * std::pow(10.0, (sudIn ? sudIn->rscale : 0) - (sudOut ? sudOut->rscale : 0));
        if (typeOut != QZL_TYPE_F64) return hap_systemError;
        *static_cast<double*>(out) = v;
        return hap_OK;
    }
};

TEST_F(Formatters, UnitTablesConvertThroughTheConnectionsConverter) {
    static const Scum_ScalingUnitStruct base{nullptr, nullptr, nullptr, nullptr, 0, 0};
    static const Scum_ScalingUnitStruct kilo{nullptr, nullptr, nullptr, nullptr, 3, 0};
    static const Scpi_SuffixElement table[] = {{"HZ", &base, 127}, {"ZH", &kilo, 0}, {nullptr, nullptr, 0}};
    FakeScum scum;
    scum.h.convert = FakeScum::convert;
    Scpi_OpInfo info{};
    info.scumHandle = &scum.h;

    MemStream s;
    s.feedBytes("2;");
    Scpi_InputItem item;
    ASSERT_EQ(scpi_lex(&s.head, &item, nullptr), SCPI_TOK_DECIMAL);
    Se_Parm slot{};
    ASSERT_EQ(scpi_buildQzlFloat64(&item.decimal, &info, &slot, table), hap_OK);
    EXPECT_DOUBLE_EQ(slot.f64.value, 2000.0);  // a bare number is in element 1's unit
    EXPECT_EQ(slot.f64.suffix, 2);

    MemStream out;
    slot.f64.value = 5000.0;
    EXPECT_EQ(scpi_formQzlFloat64NR3(&out.head, &slot, nullptr, &info, table), hap_OK);
    EXPECT_EQ(out.out, "+5.00000000E+000");
    info.scumHandle = nullptr;
    EXPECT_EQ(scpi_formQzlFloat64NR3(&out.head, &slot, nullptr, &info, table), hap_systemError);
}

}  // namespace

#include "qzl/scpi/scpi_beng.h"

namespace {

TEST(ScpiBeng, OlderRecordsGoThroughTheirTwins) {
    MemStream s;
    s.feedBytes("2.5 MS;");
    Scpi_InputItem item;
    ASSERT_EQ(scpi_lex(&s.head, &item, nullptr), SCPI_TOK_DECIMAL);
    static const Scpi_SuffixElement time[] = {{nullptr, nullptr, 126}, {"S", nullptr, -128}, {nullptr, nullptr, 0}};
    QVSL_FLOAT64 f{};
    ASSERT_EQ(scpi_buildBengFloat64(&item.decimal, nullptr, &f, time), hap_OK);
    EXPECT_DOUBLE_EQ(f.num, 0.0025);
    EXPECT_EQ(f.suffix, 2);

    MemStream t;
    t.feedBytes("40000;");
    ASSERT_EQ(scpi_lex(&t.head, &item, nullptr), SCPI_TOK_DECIMAL);
    QVSL_INT16 i{7, 7};
    EXPECT_EQ(scpi_buildBengInt16(&item.decimal, nullptr, &i, nullptr), hap_argOutOfRange);
    EXPECT_EQ(i.num, 7);  // untouched on failure

    MemStream out;
    QVSL_INT16 v{-12, 0};
    EXPECT_EQ(scpi_formBengInt16(&out.head, &v, nullptr, nullptr, nullptr), hap_OK);
    QVSL_LONG_BLOCK b{3, reinterpret_cast<Qzl_UInt8*>(const_cast<char*>("abc"))};
    EXPECT_EQ(scpi_formBengDefBlock(&out.head, &b, nullptr, nullptr, nullptr), hap_OK);
    EXPECT_EQ(out.out, "-12#13abc");
}

}  // namespace
