// The screen as a BMP file on a remote connection: the response writer of
// DIAGnostic:DISPlay:BMP? and of the hard-copy screen dump.
#pragma once

#include "qzl/scpi/scpi.h"

// Writes the 320 x 240 screen at 8 bits a pixel as an IEEE 488.2 definite
// length block ("#577878" and the file) on `out`.  The slot and the tables are
// not used.  Writes nothing and returns the happening when the size cannot be
// had (hap_fail), the buffer cannot be allocated (hap_outOfMemory) or the
// length cannot be formatted (hap_formatterError).
Qzl_Happening custscpi_diagDispBMP(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                   const Scpi_SuffixElement* suffixTable);

// The 40 display bytes of DIAGnostic:DISPlay:DUMP?: the first 40 pixel
// bytes of the visible row; false (nothing read) for a row off the panel.
bool display_readRowBytes(unsigned row, unsigned char (&bytes)[40]);
