#pragma once
// Key codes in order, then the end of the input, as the front-panel engine's
// key loop reads them from its stream.  The engine keeps the stream it last
// read after parseInput returns, so a key stream lives as long as the engine
// it feeds: a member of the fixture, never a local of one call.
#include <deque>
#include <initializer_list>

#include "qzl/drivers/stream.h"

struct KeyStream {
    STREAM stream{&KeyStream::next, nullptr};   // first: the engine's handle is its address
    std::deque<LEX_CHAR> codes;

    STREAM* with(std::initializer_list<LEX_CHAR> keys) {
        codes.assign(keys);
        return &stream;
    }

private:
    static LEX_CHAR next(STREAM* s) {
        auto* k = reinterpret_cast<KeyStream*>(s);
        if (k->codes.empty()) return -1;
        const LEX_CHAR c = k->codes.front();
        k->codes.pop_front();
        return c;
    }
};
