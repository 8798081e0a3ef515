// The screen as a BMP or PNG file on a remote connection: the response
// writers of DIAGnostic:DISPlay:BMP? and of the hard-copy screen dump.
#pragma once

#include <cstdint>

#include "qzl/scpi/scpi.h"

// Writes the 320 x 240 screen at 8 bits a pixel as an IEEE 488.2 definite
// length block ("#577878" and the file) on `out`.  The slot and the tables are
// not used.  Writes nothing and returns the happening when the size cannot be
// had (hap_fail), the buffer cannot be allocated (hap_outOfMemory) or the
// length cannot be formatted (hap_formatterError).
Qzl_Happening custscpi_diagDispBMP(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                   const Scpi_SuffixElement* suffixTable);

// The same block with the screen as a PNG file (8 bits a pixel with the
// palette): hap_fail when the encoder fails, hap_formatterError when the
// length cannot be formatted, nothing written either way.
Qzl_Happening custscpi_diagDispPNG(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                   const Scpi_SuffixElement* suffixTable);
// The response writer of HCOPy:SDUMp:DATA?: the BMP or the PNG block, as
// HCOPy:SDUMp:DATA:FORMat chose; an unknown format is logged and writes nothing.
Qzl_Happening custscpi_hcopySdumpData(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                      const Scpi_SuffixElement* suffixTable);
// An image file as a definite-length block on `out`: the header through the
// output buffer, then the bytes unbuffered; hap_formatterError (nothing
// written) when the length's digits do not fit the header.
Qzl_Happening screenImage_writeBlock(STREAM* out, const uint8_t* image, uint32_t length);

// The 40 display bytes of DIAGnostic:DISPlay:DUMP?: the first 40 pixel
// bytes of the visible row; false (nothing read) for a row off the panel.
bool display_readRowBytes(unsigned row, unsigned char (&bytes)[40]);
