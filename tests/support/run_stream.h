// A connection stream in memory that lends its input to the parser as runs
// of at most `piece` codes (0: it lends nothing, every code comes through
// getChar), with LEX_EOF past the end; the output collected.  A run ends
// where the piece ends: the reader's next getChar lends the next piece, so
// the lexer meets the edge between run and call anywhere in a token.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"

struct RunStream {
    STREAM head{getChar, &vectors};
    std::vector<LEX_CHAR> in;
    size_t piece = 0;
    STREAMRun run{};
    size_t endsRead = 0;  // LEX_EOF handed out and not given back
    std::string out;

    void start(std::vector<LEX_CHAR> codes, size_t runLength) {
        in = std::move(codes);
        piece = runLength;
        run.lend(in.data(), in.data(), false);
        endsRead = 0;
        out.clear();
    }
    static RunStream* of(STREAM* s) { return reinterpret_cast<RunStream*>(s); }
    const LEX_CHAR* inputEnd() const { return in.data() + in.size(); }

    static LEX_CHAR getChar(STREAM* s) {
        RunStream* r = of(s);
        if (!r->run.holdsCode()) r->lendNextPiece();
        if (r->run.next == r->inputEnd()) {
            ++r->endsRead;
            return LEX_EOF;
        }
        return *r->run.next++;
    }
    // Without lending, the run stays empty and getChar steps one code.
    void lendNextPiece() {
        size_t step = piece > 0 ? piece : 1;
        const LEX_CHAR* to = run.next + std::min(step, size_t(inputEnd() - run.next));
        run.lend(run.next, to, to == inputEnd());
    }
    static void ungetChar(STREAM* s) {
        RunStream* r = of(s);
        if (r->endsRead > 0)
            --r->endsRead;
        else if (r->run.next > r->in.data())
            --r->run.next;
    }
    static STREAMRun* lendRun(STREAM* s) { return of(s)->piece > 0 ? &of(s)->run : nullptr; }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
        RunStream* r = of(s);
        Qzl_Int32 n = 0;
        while (n < count && r->run.next != r->inputEnd() && lex_isData(*r->run.next)) {
            buffer[n++] = Qzl_UInt8(*r->run.next++);
            if (!r->run.holdsCode()) r->run.lend(r->run.next, r->run.next, r->run.endFollows);
        }
        return n;
    }
    static void putChar(STREAM* s, Qzl_UInt16 word) { of(s)->out += char(word & 0xFF); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return 0; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lendRun,
    };
};
static_assert(offsetof(RunStream, head) == 0);
