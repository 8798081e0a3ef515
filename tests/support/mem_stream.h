// A connection stream in memory for the parser and connection tests: input as
// a driver delivers it ('\n' ends a message, as LEX_NL_END; in-band codes;
// LEX_EOF once everything was read), output collected, the control requests
// seen, and the status byte with its enable register, as a GPIB connection
// keeps them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"

struct MemStream {
    STREAM head;
    std::vector<int> in;
    size_t pos = 0;
    std::string out;
    // The output each time the reader found no more input (a driver would
    // wait there for the next message): what a client has received by then.
    std::vector<std::string> outWhenWaiting;
    std::vector<int> controls;  // word 0 of every control request
    int eomResult = hap_OK;     // the answer to Ioc_EOM_PARSED
    Qzl_UInt8 statusByte = 0;
    Qzl_UInt8 serviceEnable = 0;
    int connectionType = 3;  // telnet-like: no control connection
    int controlPort = 0;

    MemStream() : head{getChar, &vectors} {}
    static MemStream* of(STREAM* s) { return reinterpret_cast<MemStream*>(s); }

    // '\n' ends a message (LEX_NL_END).
    void feed(const std::string& text) {
        if (pos > in.size()) pos = in.size();  // the end of the earlier input was read
        for (unsigned char c : text) in.push_back(c == '\n' ? int(LEX_NL_END) : int(c));
    }
    void feedCode(int code) {
        feed("");
        in.push_back(code);
    }
    void feedBytes(const std::string& bytes) {
        if (pos > in.size()) pos = in.size();
        for (unsigned char c : bytes) in.push_back(c);
    }

    static LEX_CHAR getChar(STREAM* s) {
        MemStream* m = of(s);
        if (m->pos >= m->in.size()) {
            if (m->pos == m->in.size()) m->outWhenWaiting.push_back(m->out);
            ++m->pos;
            return LEX_EOF;
        }
        return LEX_CHAR(m->in[m->pos++]);
    }
    static void ungetChar(STREAM* s) {
        if (of(s)->pos > 0) --of(s)->pos;
    }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
        MemStream* m = of(s);
        Qzl_Int32 n = 0;
        while (n < count && m->pos < m->in.size() && m->in[m->pos] <= 255) buffer[n++] = Qzl_UInt8(m->in[m->pos++]);
        return n;
    }
    static void putChar(STREAM* s, Qzl_UInt16 word) { of(s)->out += char(word & 0xFF); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static Drvr_IoWord control(STREAM* s, Drvr_IoWord* io) {
        of(s)->controls.push_back(int(io[0]));
        return io[0] == Ioc_EOM_PARSED ? of(s)->eomResult : hap_OK;
    }
    static Drvr_IoWord status(STREAM* s, Drvr_IoWord* io) {
        if (io[0] == Ios_CONNECTION_TYPE) return of(s)->connectionType;
        if (io[0] == Ios_SOCKETS_PORTNO) return of(s)->controlPort;
        return 0;
    }
    static void spollSet(STREAM* s, Qzl_UInt8 bits) { of(s)->statusByte |= bits; }
    static void spollClear(STREAM* s, Qzl_UInt8 bits) { of(s)->statusByte &= Qzl_UInt8(~bits); }
    static Qzl_UInt8 spollRead(STREAM* s) { return of(s)->statusByte; }
    static void spollEnSet(STREAM* s, Qzl_UInt8 e) { of(s)->serviceEnable = e; }
    static Qzl_UInt8 spollEnRead(STREAM* s) { return of(s)->serviceEnable; }

    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, status, spollSet, spollClear, spollRead, spollEnSet, spollEnRead,
    };
};
static_assert(offsetof(MemStream, head) == 0);
