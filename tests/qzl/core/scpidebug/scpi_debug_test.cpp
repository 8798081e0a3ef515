// The traffic debug filter on a scripted connection stream: what it records,
// how it lays records out as lines, and that it passes everything on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/support/run_stream.h"

namespace {


struct ScriptStream {
    STREAM head;
    std::vector<int> in;
    size_t pos = 0;
    std::string out;
    std::vector<int> controls;

    ScriptStream() : head{getChar, &vectors} {}
    static ScriptStream* of(STREAM* s) { return reinterpret_cast<ScriptStream*>(s); }
    void feed(const std::string& t) {
        for (unsigned char c : t) in.push_back(c == '\n' ? int(LEX_NL_END) : int(c));
    }
    static LEX_CHAR getChar(STREAM* s) {
        ScriptStream* m = of(s);
        return m->pos < m->in.size() ? LEX_CHAR(m->in[m->pos++]) : LEX_CHAR(LEX_EOF);
    }
    static void ungetChar(STREAM* s) { --of(s)->pos; }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* b, Qzl_Int32 n) {
        ScriptStream* m = of(s);
        Qzl_Int32 k = 0;
        while (k < n && m->pos < m->in.size() && m->in[m->pos] <= 255) b[k++] = Qzl_UInt8(m->in[m->pos++]);
        return k;
    }
    static void putChar(STREAM* s, Qzl_UInt16 w) { of(s)->out += w < 256 ? char(w) : '|'; }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static Drvr_IoWord control(STREAM* s, Drvr_IoWord* io) {
        of(s)->controls.push_back(int(io[0]));
        return 0;
    }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

struct Captured {
    std::vector<std::vector<std::string>> messages;
    static void lines(const char* const* l, Qzl_Int32 n, void* parm) {
        auto* c = static_cast<Captured*>(parm);
        c->messages.emplace_back(l, l + n);
    }
};

struct RawCapture {
    std::vector<std::string> commands;
    static void raw(Sdbg_StreamHandle*, const Sdbg_SCPIData* r, void* parm) {
        static_cast<RawCapture*>(parm)->commands.push_back(r->cmdText);
    }
};

class ScpiDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        shr = shr_open(mem, inst_shr);
        ASSERT_NE(shr, nullptr);
        f = sdbg_open(mem, &drv.head, SDBG_CREATE_NEW_HANDLE, 80, 10);
        ASSERT_NE(f, nullptr);
        dbg = sdbg_debugger(f);
        info()->registerHandle(dbg, "hapreporter", shr);
        info()->registerFunction(dbg, "FormattedSCPIData", Captured::lines, &out);
    }
    void TearDown() override {
        if (f != nullptr) f->stream.vectors->close(&f->stream);
        shr->close(shr);
        mem->close(mem);
        kernelShutdown();
    }
    Sdbg_Struct* info() { return sdbg_info(dbg); }
    STREAM* s() { return &f->stream; }
    // Reads n characters through the filter.
    void read(size_t n) {
        for (size_t i = 0; i < n; ++i) s()->getChar(s());
    }
    void respond(const std::string& text) {
        s()->vectors->putBlock(s(), reinterpret_cast<const Qzl_UInt8*>(text.data()), Qzl_Int32(text.size()));
    }
    void complete(bool pmt = true) { info()->commandComplete(dbg, pmt); }

    MemoryHandle mem = nullptr;
    HrScpiHandle* shr = nullptr;
    ScriptStream drv;
    Sdbg_StreamHandle* f = nullptr;
    Sdbg_Handle* dbg = nullptr;
    Captured out;
};

TEST_F(ScpiDebugTest, QueryIsShownAsCommandAndResponseLines) {
    drv.feed("*IDN?\n");
    read(6);
    EXPECT_EQ(std::string(info()->scpiData->cmdText, 7), std::string("*IDN?~n"));
    respond("Corvane,PM,0,1.0");
    complete();
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], (std::vector<std::string>{"> *IDN?<NL+END>", "< Corvane,PM,0,1.0"}));
    EXPECT_EQ(drv.out, "Corvane,PM,0,1.0");  // passed on to the driver
}

TEST_F(ScpiDebugTest, CommandWithoutResponseDropsTheEmptyResponseLine) {
    drv.feed("*CLS\n");
    read(5);
    complete();
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], (std::vector<std::string>{"> *CLS<NL+END>"}));
}

TEST_F(ScpiDebugTest, UndefinedHeaderGetsCaretAndErrorLine) {
    drv.feed("FOO:BAR\n");
    read(7);  // the header; the error is found at its last character
    info()->errorFound(dbg, hap_headerNotFound);
    read(1);
    complete();
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0],
              (std::vector<std::string>{"> FOO:BAR<NL+END>", "?       ^", "? -113, Undefined header"}));
}

TEST_F(ScpiDebugTest, OnlyTheFirstErrorOfACommandIsMarked) {
    drv.feed("AB\n");
    read(1);
    info()->errorFound(dbg, hap_headerNotFound);
    read(1);
    info()->errorFound(dbg, hap_fail);
    EXPECT_EQ(info()->scpiData->errPos, 0);
    EXPECT_EQ(info()->scpiData->hap, hap_headerNotFound);
}

TEST_F(ScpiDebugTest, ReceivedBlockIsSummarised) {
    drv.feed("X #212");
    drv.feed("abcdefghijkl");
    drv.feed("\n");
    read(6);
    Qzl_UInt8 block[12];
    EXPECT_EQ(s()->vectors->getBlock(s(), block, 5), 5);
    EXPECT_EQ(s()->vectors->getBlock(s(), block, 7), 7);
    read(1);
    EXPECT_EQ(std::string(info()->scpiData->cmdText), "X #212<block, len = 12 >~n");
}

TEST_F(ScpiDebugTest, EncodingOfCodesTildeAndControlBytes) {
    drv.in = {'~', '\n', 1, LEX_END, LEX_GET, LEX_DCAS, LEX_UNTERM, LEX_INTERRUPT, LEX_EOF, 300};
    read(drv.in.size());
    EXPECT_EQ(std::string(info()->scpiData->cmdText), "~~~l\\x01~^~g~d~e$");
}

TEST_F(ScpiDebugTest, UngetCharTakesTheLastEntryBack) {
    drv.feed("A\n");
    read(2);
    s()->vectors->ungetChar(s());
    EXPECT_EQ(std::string(info()->scpiData->cmdText, info()->scpiData->cmdBuffer.bufferCurrent), "A");
    EXPECT_EQ(drv.pos, 1u);
    read(1);
    EXPECT_EQ(std::string(info()->scpiData->cmdText, info()->scpiData->cmdBuffer.bufferCurrent), "A~n");
}

// A code given back leaves no trace and takes nothing else with it: not
// when it filled the record's buffer, nor when it came after the buffer was
// full, nor when it is one that records nothing (a dropped line).
TEST_F(ScpiDebugTest, UngetCharTakesBackOnlyWhatTheCodeRecorded) {
    const std::string full(SDBG_BUFFER_SIZE - 1, 'a');  // what the buffer holds
    struct Case {
        std::vector<int> codes;  // read, then the last one given back
        std::string kept;
    } cases[] = {
        {{'A', 'B'}, "A"},
        {{'A', LEX_OVERFLOW}, "A"},
        {{'A', LEX_INTERRUPT}, "A"},
    };
    auto withFull = [&](int last) {
        std::vector<int> c(full.begin(), full.end() - 1);
        c.push_back(last);
        return c;
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.kept + " " + std::to_string(c.codes.back()));
        drv.in.assign(c.codes.begin(), c.codes.end());
        drv.pos = 0;
        read(c.codes.size());
        s()->vectors->ungetChar(s());
        char text[128];
        ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
        EXPECT_EQ(std::string(text), c.kept);
        complete();
    }
    // the code that filled the buffer, then one read after it was full
    for (bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore);
        std::vector<int> codes = withFull('z');
        if (oneMore) codes.push_back('y');
        drv.in.assign(codes.begin(), codes.end());
        drv.pos = 0;
        read(codes.size());
        s()->vectors->ungetChar(s());
        char text[128];
        ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
        EXPECT_EQ(std::string(text), oneMore ? full.substr(0, full.size() - 1) + "z" : full.substr(0, full.size() - 1));
        complete();
    }
}

TEST_F(ScpiDebugTest, LongResponseIsCutAt79Bytes) {
    drv.feed("Q?\n");
    read(3);
    respond(std::string(100, 'r'));
    RawCapture raw;
    info()->registerFunction(dbg, "RawSCPIData", RawCapture::raw, &raw);
    EXPECT_EQ(info()->scpiData->respBuffer.bufferState, SDBG_FULL);
    complete();
    EXPECT_EQ(drv.out.size(), 100u);
    ASSERT_EQ(raw.commands.size(), 1u);
}

// The two outputs take only a handler of their own type: the raw handler is
// no formatter nor the other way round.  Refused ones leave the registered
// handlers: the display handler still formats each message for the
// formatter, and a raw handler of its own gets the message's record.
TEST_F(ScpiDebugTest, EachOutputTakesOnlyAHandlerOfItsOwnType) {
    EXPECT_EQ(info()->registerFunction(dbg, "RawSCPIData", Captured::lines, nullptr), hap_fail);
    EXPECT_EQ(info()->registerFunction(dbg, "FormattedSCPIData", RawCapture::raw, nullptr), hap_fail);
    void* parm = nullptr;
    EXPECT_EQ(info()->getFunction(dbg, "FormattedSCPIData", &parm).get<Sdbg_FormattedSCPIData>(), Captured::lines);
    EXPECT_EQ(parm, &out);
    drv.feed("Q?\n");
    read(3);
    respond("1");
    complete();
    EXPECT_FALSE(out.messages.empty());

    RawCapture raw;
    ASSERT_EQ(info()->registerFunction(dbg, "RawSCPIData", RawCapture::raw, &raw), hap_OK);
    drv.feed("R?\n");
    read(3);
    respond("2");
    complete();
    ASSERT_EQ(raw.commands.size(), 1u);
    EXPECT_EQ(raw.commands[0].rfind("R?", 0), 0u);
}

TEST_F(ScpiDebugTest, ScpiOnlyKeepsTheCommandForTheParserButPrintsNothing) {
    info()->switchOnOff(dbg, SDBG_STATE_SCPI_ONLY);
    drv.feed("FOO\n");
    read(3);
    info()->errorFound(dbg, hap_headerNotFound);
    read(1);
    char text[64];
    ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
    EXPECT_STREQ(text, "FOO<Err><NL+END>");
    char small[6];
    ASSERT_TRUE(info()->getCurrentCommand(dbg, small, sizeof small));
    EXPECT_STREQ(small, "FOO<E");  // bounded by the buffer size
    complete();
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(info()->scpiData->cmdBuffer.bufferState, SDBG_EMPTY);
}

TEST_F(ScpiDebugTest, OffRecordsNothingAndGivesNoCommand) {
    info()->switchOnOff(dbg, SDBG_STATE_OFF);
    drv.feed("*IDN?\n");
    read(6);
    char text[16] = "junk";
    EXPECT_FALSE(info()->getCurrentCommand(dbg, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(info()->scpiData->cmdBuffer.bufferState, SDBG_EMPTY);
    info()->switchOnOff(dbg, SDBG_STATE_ON);
    drv.feed("*CLS\n");
    read(5);
    complete();
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0][0], "> *CLS<NL+END>");
}

// A filter over a stream that lends its input: while it records it lends
// nothing, so a reader taking lent codes in line where it can (as the
// lexer does) still reads every code through the recording getChar; off,
// it passes the wrapped stream's run on.
// A recording filter lends the wrapped stream's run: the codes a reader
// takes in line, gives back by moving the run and takes through getChar
// where a run ends come out in the record as if each had passed the
// filter, the error's place too.  Switched off it records nothing.
TEST_F(ScpiDebugTest, RecordIsTheSameWhetherCodesComeInLineOrByCall) {
    struct Outcome {
        std::string read, current;
        std::vector<std::vector<std::string>> lines;
    };
    // Reads as the lexer does: from the run while it holds codes, else by call;
    // "SYST:ERR? " looked at, its blank given back and an error found, then the rest.
    auto readWithPieces = [&](size_t piece, Sdbg_State state) {
        RunStream lending;
        Sdbg_StreamHandle* g = sdbg_open(mem, &lending.head, SDBG_CREATE_NEW_HANDLE, 80, 10);
        EXPECT_NE(g, nullptr);
        Outcome o;
        if (g == nullptr) return o;
        Sdbg_Handle* gd = sdbg_debugger(g);
        Captured seen;
        sdbg_info(gd)->registerHandle(gd, "hapreporter", shr);
        sdbg_info(gd)->registerFunction(gd, "FormattedSCPIData", Captured::lines, &seen);
        sdbg_info(gd)->switchOnOff(gd, state);
        STREAM* gs = &g->stream;
        std::string text = "SYST:ERR? 5\n";
        std::vector<LEX_CHAR> codes(text.begin(), text.end());
        codes.back() = LEX_NL_END;
        lending.start(codes, piece);
        STREAMRun* run = gs->vectors->lendRun(gs);
        EXPECT_EQ(run, piece > 0 ? &lending.run : nullptr);
        bool fromRun = false;
        auto take = [&] {
            fromRun = run != nullptr && run->holdsCode();
            int c = fromRun ? *run->next++ : gs->getChar(gs);
            o.read += c == LEX_NL_END ? '\n' : char(c);
        };
        for (int i = 0; i < 10; ++i) take();  // "SYST:ERR? 5" up to the blank
        char seenSoFar[80];  // the record looked at before the code goes back
        sdbg_info(gd)->getCurrentCommand(gd, seenSoFar, sizeof seenSoFar);
        if (fromRun)
            --run->next;
        else
            gs->vectors->ungetChar(gs);
        o.read.pop_back();
        sdbg_info(gd)->errorFound(gd, hap_headerNotFound);
        char current[80];
        if (sdbg_info(gd)->getCurrentCommand(gd, current, sizeof current)) o.current = current;
        run = gs->vectors->lendRun(gs);  // the next unit asks again
        for (size_t i = o.read.size(); i < codes.size(); ++i) take();
        sdbg_info(gd)->commandComplete(gd, 1);
        o.lines = seen.messages;
        gs->vectors->close(gs);
        return o;
    };
    Outcome byCall = readWithPieces(0, SDBG_STATE_ON);
    EXPECT_EQ(byCall.read, "SYST:ERR? 5\n");
    EXPECT_EQ(byCall.current, "SYST:ERR?<Err>");
    ASSERT_EQ(byCall.lines.size(), 1u);
    for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(64)}) {
        Outcome inLine = readWithPieces(piece, SDBG_STATE_ON);
        EXPECT_EQ(inLine.read, byCall.read) << piece;
        EXPECT_EQ(inLine.current, byCall.current) << piece;
        EXPECT_EQ(inLine.lines, byCall.lines) << piece;
        EXPECT_EQ(readWithPieces(piece, SDBG_STATE_SCPI_ONLY).current, byCall.current) << piece;
        Outcome off = readWithPieces(piece, SDBG_STATE_OFF);
        EXPECT_EQ(off.read, byCall.read) << piece;
        EXPECT_EQ(off.current, "") << piece;  // nothing recorded while off
        EXPECT_TRUE(off.lines.empty()) << piece;
    }
}

TEST_F(ScpiDebugTest, PasswordParametersAreMasked) {
    struct Case {
        const char* in;
        const char* shown;
    } cases[] = {
        {"DIAG:BOOT:PAR:PASS \"secret\"\n", "> DIAG:BOOT:PAR:PASS ********<NL+END>"},
        {"diagnostic2:boot:params:password \"s~x\"\n", "> diagnostic2:boot:params:password ******<NL+END>"},
        {"SERV:DISP:BSCR:SEC:ACT \"123456\"\n", "> SERV:DISP:BSCR:SEC:ACT ********<NL+END>"},
        {":SERVice:DISPlay:BSCReen:SECure:DEACtivation \"123456\"\n",
         "> :SERVice:DISPlay:BSCReen:SECure:DEACtivation ********<NL+END>"},
        {"DIAG:BOOT:PAR:USER \"fred\"\n", "> DIAG:BOOT:PAR:USER \"fred\"<NL+END>"},
        {"DIAG:BOOT:PAR:PASS\t'secret',1\n", "> DIAG:BOOT:PAR:PASS\\x09**********<NL+END>"},
        {"DIAG:BOOT:PAR:PASS'secret'\n", "> DIAG:BOOT:PAR:PASS********<NL+END>"},
        {"DIAG:BOOT:PAR:PASSsecret\n", "> DIAG:BOOT:PAR:PASS******<NL+END>"},
        {"DIAG:BOOT:PAR:PASS? 'secret'\n", "> DIAG:BOOT:PAR:PASS? ********<NL+END>"},
        {"SERV:DISP:BSCR:SEC:DEAC\t123456\n", "> SERV:DISP:BSCR:SEC:DEAC\\x09******<NL+END>"},
        {"SERV:DISP:BSCR:SEC:ACT? \"123456\"\n", "> SERV:DISP:BSCR:SEC:ACT? ********<NL+END>"},
        {"*CLS;\tDIAG:BOOT:PAR:PASS \"a;secret\";*IDN?\n", "> *CLS;\\x09DIAG:BOOT:PAR:PASS ****************<NL+END>"},
        {"DIAG:BOOT:PAR:HIP \"a;b\";PASS \"secret\"\n", "> DIAG:BOOT:PAR:HIP \"a;b\";PASS ********<NL+END>"},
        {"SERV:DISP:BSCR:SEC:ACT \"1\";DEAC \"123456\"\n", "> SERV:DISP:BSCR:SEC:ACT *****************<NL+END>"},
        {"DIAG:BOOT:PAR:HIP \"1.2\x03\"\n", "> DIAG:BOOT:PAR:HIP \"1.2\\x03\"<NL+END>"},
    };
    for (const Case& c : cases) {
        out.messages.clear();
        drv.in.clear();
        drv.pos = 0;
        drv.feed(c.in);
        read(drv.in.size());
        char text[128];
        ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
        EXPECT_EQ(std::string(text).find("secret"), std::string::npos) << c.in;
        EXPECT_EQ(std::string(text).find("123456"), std::string::npos) << c.in;
        complete();
        ASSERT_EQ(out.messages.size(), 1u) << c.in;
        EXPECT_EQ(out.messages[0][0], c.shown);
    }
}

TEST_F(ScpiDebugTest, DeviceClearGetsALineOfItsOwn) {
    drv.in = {'A', 'B', LEX_DCAS, 'C', LEX_NL_END};
    read(5);
    complete();
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], (std::vector<std::string>{"> AB", "! <DCAS>", "> C<NL+END>"}));
}

TEST_F(ScpiDebugTest, SeveralCommandsOfOneMessageShareTheLines) {
    drv.feed("*IDN?;");
    read(6);
    respond("X");
    complete(false);
    EXPECT_TRUE(out.messages.empty());
    drv.feed("*OPC?\n");
    read(6);
    respond(";1");
    complete(true);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], (std::vector<std::string>{"> *IDN?;*OPC?<NL+END>", "< X;1"}));
}

TEST_F(ScpiDebugTest, UnitsBehindAPasswordAreMaskedInTheirOwnRecord) {
    drv.feed("SERV:DISP:BSCR:SEC:ACT \"1\";");
    read(drv.in.size());
    complete(false);
    size_t at = drv.in.size();
    drv.feed("DEAC \"123456\"\n");
    read(drv.in.size() - at);
    char text[128];
    ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
    EXPECT_EQ(std::string(text), "*************<NL+END>");
    complete(true);
    at = drv.in.size();
    drv.feed("DEAC \"654321\"\n");  // a message of its own again
    read(drv.in.size() - at);
    ASSERT_TRUE(info()->getCurrentCommand(dbg, text, sizeof text));
    EXPECT_EQ(std::string(text), "DEAC \"654321\"<NL+END>");
}

TEST_F(ScpiDebugTest, RegistryNamesAndPassThrough) {
    EXPECT_EQ(info()->registerFunction(dbg, "Other", nullptr, nullptr), hap_fail);
    EXPECT_EQ(info()->registerHandle(dbg, "stream", shr), hap_fail);
    EXPECT_EQ(info()->getHandle(dbg, "hapreporter"), shr);
    void* parm = reinterpret_cast<void*>(1);
    EXPECT_NE(info()->getFunction(dbg, "RawSCPIData", &parm), nullptr);  // the display handler
    EXPECT_NE(info()->getFunction(dbg, "FormattedSCPIData", &parm), nullptr);
    EXPECT_EQ(parm, &out);
    info()->registerFunction(dbg, "FormattedSCPIData", nullptr, nullptr);
    EXPECT_EQ(info()->getFunction(dbg, "FormattedSCPIData", &parm), nullptr);
    EXPECT_EQ(parm, nullptr);
    Drvr_IoWord io[2] = {Ioc_EOF_TERMINATE, 0};
    s()->vectors->control(s(), io);
    EXPECT_EQ(drv.controls, std::vector<int>{Ioc_EOF_TERMINATE});
}

}  // namespace

namespace {

// While the old-model translator injects a message, the GPIB parser reads the
// translator's string stream and nothing of it is recorded.
TEST_F(ScpiDebugTest, OldModelBridgeReadsTheTranslatedMessage) {
    ScriptStream translated;
    translated.feed("SYST:ERR?\n");
    volatile Qzl_Boolean notScpi = 1;
    volatile Qzl_Int32 parseComplete = 0;
    volatile Qzl_Boolean init = 0;
    volatile Qzl_Int32 connType = 3;
    STREAM* gpibFilter = s();
    Sdbg_OldModelBridge bridge = {&notScpi, &parseComplete, &init, &translated.head, &gpibFilter, &connType};
    sdbg_oldModelBridge = &bridge;
    drv.feed("RE\n");

    EXPECT_EQ(s()->getChar(s()), 'S');
    s()->vectors->ungetChar(s());  // back to the string stream
    EXPECT_EQ(translated.pos, 0u);
    EXPECT_EQ(drv.pos, 0u);
    EXPECT_EQ(info()->scpiData->cmdBuffer.bufferState, SDBG_EMPTY);

    notScpi = 0;  // the bus again: recorded, and the connection is GPIB's
    EXPECT_EQ(s()->getChar(s()), 'R');
    EXPECT_EQ(connType, 0);
    EXPECT_EQ(std::string(info()->scpiData->cmdText, 1), "R");

    notScpi = 1;
    parseComplete = 2;  // the old-model parse ended: one bus character is taken, the string goes on
    EXPECT_EQ(s()->getChar(s()), 'S');
    EXPECT_EQ(drv.pos, 2u);
    EXPECT_EQ(parseComplete, 0);
    sdbg_oldModelBridge = nullptr;
}

}  // namespace
