// One side of the parser benchmark: a parser on the benchmark's keyword tree
// with the connection's handles registered, opened, run and closed through
// three calls.  The same source builds both sides: with the product's parser
// (benchParserSide) and, compiled beside the former parser's copy in
// frozen_baseline/, with that copy (asItWas_benchParserSide).  A side's parser is
// opaque here, since the two sides' records need not be laid out alike.
#pragma once

#include "qzl/core/memmgr.h"
#include "qzl/core/semeval.h"

struct STREAM;
struct HrScpiHandle;

struct ParserSideHandles {
    MemoryHandle mem;
    STREAM* stream;  // the input and the output
    Se_Handle semeval;
    HrScpiHandle* shr;
};

struct ParserSide {
    // Null when an allocation fails.
    void* (*open)(const ParserSideHandles& handles);
    // One parse call: program messages up to the end of the input.
    Qzl_Happening (*parse)(void* parser);
    void (*close)(void* parser);
};

// C names, so that the baseline's prefixed copy is named plainly here.
extern "C" const ParserSide benchParserSide;
extern "C" const ParserSide asItWas_benchParserSide;
