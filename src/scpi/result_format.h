// Measurement results as SCPI answers: the result formatter that follows
// FORMat[:READings][:DATA] (ASCII NR3, REAL binary in the FORMat:BORDer byte
// order, or nothing), the items of the CONFigure? answer, and the channel
// lists such as (@1) that CONFigure, FETCh?, READ? and MEASure? take.
#pragma once

#include "qzl/scpi/scpi.h"
#include "src/scpi/diag_update.h"   // the update block routine
#include "src/scpi/screen_image.h"  // the screen image writer

// FORMat[:READings][:DATA] and FORMat:BORDer.
enum formatMain_t { FORMAT_ASC = 0, FORMAT_REAL = 1, NULL_FORMAT = 2 };
enum byte_order_t { NORMAL_BYTE_ORDER = 0, SWAPPED_BYTE_ORDER = 1 };

#define SCPI_RESULT_FORMATTER(name)                                                          \
    Qzl_Happening name(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info, \
                       const Scpi_SuffixElement* suffixTable)
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64ScpiFormat);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64Real);
// FETCh[n]?'s reading: in window n's ratio unit while it holds a ratio, else
// in its power unit.
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64Reading1);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64Reading2);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64Reading3);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64Reading4);
// First item of CONFigure[n]? (window n): an opening quote, the function and
// the expected value.
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64NR3_ConfWin1);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64NR3_ConfWin2);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64NR3_ConfWin3);
SCPI_RESULT_FORMATTER(scpi_formQzlFloat64NR3_ConfWin4);
// Third item of CONFigure[n]?: the channel list of the code in the slot
// (0 none, 1..4 one channel, 5..8 one channel twice, 9..20 ordered pairs)
// and the closing quote.
SCPI_RESULT_FORMATTER(scpi_formQzlInt8_ChannelListPair);
// Block replies of DIAGnostic:HW:PEEK (src/scpi/diag_peek_poke.h): bytes,
// half-words or words read from the bus while they are written.
SCPI_RESULT_FORMATTER(custscpi_diagFormBlockPeekByte);
SCPI_RESULT_FORMATTER(custscpi_diagFormBlockPeekHWord);
SCPI_RESULT_FORMATTER(custscpi_diagFormBlockPeekWord);
// The trace block of TRACe[n][:DATA]? (src/scpi/trace_ceng.cpp): the slot
// holds channel x 256 + resolution (HRES 0, MRES 1, LRES 2).
SCPI_RESULT_FORMATTER(trac_data_form_binary);
// The trace block of DIAGnostic:BIST:PEAK:PULSe:TRACe? (the same code): the
// captured trace of a channel the service preparation set up, sent without
// the user query's sensor, trigger and mode checks.
SCPI_RESULT_FORMATTER(diag_trac_data_form_binary);
// Block reply of DIAGnostic:HW:DAP:ACQuisition:FIFo:REP?: words read from the
// addressed board's acquisition-FIFO register while they are written.
SCPI_RESULT_FORMATTER(tovancustscpi_diagFormBlockPeekWord);
#undef SCPI_RESULT_FORMATTER

// destination[i] = source[count - 1 - i].
void swapBytes(const void* source, void* destination, Qzl_Int8 count);

// Expression builder of a channel-list parameter: the text inside the
// parentheses ("@1") into the slot's string record.
Qzl_Happening scpi_buildQuillChannelListEntry(Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling, STREAM* input,
                                              Scpi_MemoryPool* pool);

// The channel entry a channel-list text names: 0 for an omitted list
// (SE_DATA_DEFAULT), 1..4 for "@1".."@4"; any other text is
// hap_illegalParmValue and leaves the entry as it was.
Qzl_Happening Parse_ChannelList(const char* text, Se_DataType type, Qzl_Int8* entry, int numberOfChannels);
