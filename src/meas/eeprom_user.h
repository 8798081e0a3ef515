// The block parsers of the sensor EEPROM and their registry: header,
// linearity, temperature compensation and cal factors (every T-Series
// family), misc, parameters, auto-filter, bandwidth, FDLC, tensor spline and
// DC data.  Every parser checks each count and offset against the block's
// length before it uses it.
#pragma once

#include <cstdint>

#include "src/meas/eeprom.h"
#include "src/meas/eeprom_image.h"

// Linearity block decode (shared with the V2P generation).
struct EEPROM_LN_F1_LR_HEADER {
    int16_t powerStart;   // 1/256 dBm
    int16_t powerStep;    // 1/4096 dB
    uint8_t ptMac;
    uint8_t bytesPerPt;
};
struct EEPROM_LN_F1_RG {
    EEPROM_LN_F1_LR_HEADER header;
    const uint8_t* pData;
};
struct EEPROMB_LN_F1 {
    uint8_t rangeMac;
    int16_t powerMax;     // 1/256 dBm
    EEPROM_LN_F1_RG rgRange[3];
};

Qzl_UInt8 EEPROMP_HD_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_LN_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MODULATIONLN_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_TC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_TC_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_TC_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MODULATIONTC_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_CF_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_CF_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_CF_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MODULATIONCF_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MS_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MS_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MS_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MS_F4(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_BASICPARAMS_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_BASICPARAMS_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_AF_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_BANDWIDTH_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_VIDEOBANDWIDTH_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_CWFDLC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_MODULATIONFDLC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_3DSPLINE_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);
Qzl_UInt8 EEPROMP_DC_DATA_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s);

// Decodes a linearity block; 0 when its counts and widths fit the block.
Qzl_UInt8 EEPROMP_LNandMODULATIONLN_F1_reader(const Qzl_UInt8* data, Qzl_UInt16 cbData, EEPROMB_LN_F1* lin);
// Point iPt of range iRange; a 1- or 2-byte point fills the leading bytes
// and the rest is zero; a point outside the decoded ranges is 0.
Qzl_UInt32 EEPROMB_LN_F1_GetPt(const EEPROMB_LN_F1* lin, Qzl_UInt8 iRange, Qzl_UInt8 iPt);
void setFormat4EepromRamImage_From_EepromBLin1(const EEPROMB_LN_F1* lin, EepromSensor* s, Format4_V2P_table* t);

Qzl_UInt8 EEPROMP_TCandMODULATIONTC_F3_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, Format4_V2P_table* t);
Qzl_UInt8 EEPROMP_CFandMODULATIONCF_F3_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, CF_TABLE_t* cf,
                                              Qzl_UInt16* byte_count);
Qzl_UInt8 EEPROMP_CWFDLCandMODULATIONFDLC_F1_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData,
                                                    Format4_V2P_table* t);
Qzl_UInt8 EEPROMP_3DSPLINE_F1_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, Spline3D_table* spline);

// Bounds-checked big-endian reads over one block: a read past the block's
// end sets `fault` and gives 0.
class BlockCursor {
public:
    BlockCursor(const Qzl_UInt8* data, Qzl_UInt16 cbData) : data_(data), cb_(cbData) {}
    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return take(4); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Whether `count` more bytes are in the block.
    bool has(unsigned long count) const { return !fault && offset + count <= cb_; }
    void skip(unsigned count) {
        if (has(count)) offset += count;
        else fault = true;
    }
    const Qzl_UInt8* here() const { return data_ + offset; }
    unsigned offset = 0;
    bool fault = false;

private:
    uint32_t take(unsigned cb);
    const Qzl_UInt8* data_;
    unsigned cb_;
};
