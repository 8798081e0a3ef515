// The 652/653 learn modes: the set-up as program codes ("lp1"), as a
// 30-byte record with a checksum ("lp2"), and a record restored ("@2...").
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/meas_types.h"
#include "src/65x/wrappers_65x.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/learn_653.h"
#include "src/yacc_tabs/lexicon_65x.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

// Bytes 0 to 3 hold "@2" and the checksum itself, so the sum starts after them.
constexpr int FIRST_SUMMED = 4;

// Takes a power ratio above 0, as zero would give minus infinity. Powers are passed in milliwatts,
// which makes the result dBm.
double dB(double linear) { return 10.0 * std::log10(linear); }

// The index is the power of two of the averaging count: 3 stands for 8 readings.
int filterIndex(int channel) {
    int k = 0;
    deriveFilterLength_653(&k, channel, 0);
    return k;
}

bool autoAveraging(int channel) { return istReadBool(IST_sense_average_count_auto, channel) != 0; }

// A number field with its leading blanks as zeroes and, with `sign`, its
// sign in the first place.
std::string field(const char* format, double value, bool sign) {
    char text[32];
    // With "%8.3f" and a sign, -20 is printed as " -20.000" and becomes "-020.000", and 20 becomes
    // "+020.000".
    std::snprintf(text, sizeof text, format, value);
    spacesToZeroes(text, sign);
    return text;
}

void channelBlock(std::string& text, int c) {
    // The gain is kept as a ratio and written in percent: 0.985 gives "KB098.5EN".
    text += "KB" + field("%5.1f", istReadF64(IST_sense_corr_gain1_mag, c, 1.0) * 100.0, false) + "EN";
    double offset = dB(istReadF64(IST_sense_corr_gain2_mag, c, 1.0));
    // Only a negative offset carries a sign, and its field is one place wider for it: -1.5 gives
    // "-01.50" and 1.5 gives "01.50".
    text += "OS" + (offset < 0 ? field("%6.2f", offset, true) : field("%5.2f", offset, false)) + "EN";
    text += "RA";
    if (autoAveraging(c)) {
        text += "FA";
    } else {
        text += "FM" + std::to_string(filterIndex(c)) + "EN";
    }
    // The limits are kept in watts, so the factor 1000 comes before the logarithm: 0.01 W is 10 mW
    // and is written as "+010.000".
    text += "LL" + field("%8.3f", dB(istReadF64(IST_sense_lim_low_data, c) * 1000.0), true) + "EN";
    text += "LH" + field("%8.3f", dB(istReadF64(IST_sense_lim_upp_data, c) * 1000.0), true) + "EN";
}

uint16_t checksum(const uint8_t* record) {
    uint16_t sum = 0;
    // The 26 bytes summed add up to 6630 at most, so the 16-bit sum cannot wrap.
    for (int i = FIRST_SUMMED; i < LEARN_RECORD_SIZE; ++i) sum = uint16_t(sum + record[i]);
    return sum;
}

// The high byte goes first whatever the host's byte order: 0x0985 is stored as 0x09, 0x85. get16
// reads it back in the same order.
void put16(uint8_t* at, unsigned value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}
unsigned get16(const uint8_t* at) { return unsigned(at[0]) << 8 | at[1]; }

uint8_t rangeByte(int c) {
    if (!sensorIsKesto_653(c)) return 0x11;
    int present = int(c == 0 ? wChannelASensorRangeCheck() : wChannelBSensorRangeCheck());
    // Bit 0x10 marks automatic ranging and the rest is the range in use: range 1 gives 0x11 when
    // automatic and 0x01 when fixed. restoreRanges relies on this split.
    return uint8_t((istReadEnum(IST_range_setting, c) == 0 ? 0x10 : 0) + present);
}

int16_t offsetHundredths(int c) {
    // Rounded to the nearest hundredth, not cut off. -1.5 dB becomes -150, which the record holds
    // in two's complement as 0xFF6A.
    return int16_t(std::lround(dB(istReadF64(IST_sense_corr_gain2_mag, c, 1.0)) * 100.0));
}

void buildRecord(const lang_qv65x* r, uint8_t* record) {
    // Byte 11 is not written below, so clearing the record first makes it go out as 0 and keeps
    // stray stack content out of the record and its sum.
    std::memset(record, 0, LEARN_RECORD_SIZE);
    record[0] = '@';
    record[1] = '2';
    int w = activeWindow_653();
    record[4] = uint8_t(r->entry_channel);
    record[5] = uint8_t(r->measMode);
    record[6] = istReadBool(IST_calc_rel_state, w) ? 1 : 0;
    // The reference travels in milliwatts as the four bytes of a float, high byte first: 0.001 W
    // becomes 1.0, or 3F 80 00 00. Copying with memcpy gets the bits without reading a float
    // through an integer pointer.
    float reference = float(istReadF64(IST_calc_rel_mag_watts, w) * 1000.0);
    uint32_t bits = 0;
    std::memcpy(&bits, &reference, sizeof bits);
    put16(record + 7, bits >> 16);
    put16(record + 9, bits & 0xFFFF);
    record[12] = wChannelACalibratorIsOnCheck() ? 1 : 0;
    record[13] = uint8_t(istReadEnum(IST_meas_units, w) & 0xFF);
    for (int c = 0; c < 2; ++c) {
        // Each two-byte value has a place per channel, the second channel's directly after the
        // first's: 14 and 16, 18 and 20, 22 and 24.
        put16(record + 14 + 2 * c, packedDigits(istReadF64(IST_cal_rcf, c, 1.0) * 100.0));
        put16(record + 18 + 2 * c, packedDigits(istReadF64(IST_sense_corr_gain1_mag, c, 1.0) * 100.0));
        put16(record + 22 + 2 * c, uint16_t(offsetHundredths(c)));
        // Bit 0x10 marks automatic averaging and the low four bits hold the filter index: index 3
        // gives 0x03 when manual and 0x13 when automatic.
        record[26 + c] = uint8_t(filterIndex(c) + (autoAveraging(c) ? 0x10 : 0));
        record[28 + c] = rangeByte(c);
    }
    // Comes last because the sum covers bytes written above.
    put16(record + 2, checksum(record));
}

double fromPacked(const uint8_t* at) {
    // Undoes packedDigits, one decimal digit a half-byte: 0x09, 0x85 gives 0 + 90 + 8 + 0.5 =
    // 98.5.
    return (at[0] >> 4) * 100.0 + (at[0] & 15) * 10.0 + (at[1] >> 4) + (at[1] & 15) / 10.0;
}

void restoreChannel(const uint8_t* record, int c) {
    const int n = c + 1;
    // The record carries both factors for each channel, but only one is restored, chosen by the
    // sensor connected now and not by the one present when the record was made.
    if (sensorIsKesto_653(c)) sendFormatted_653("CAL%d:RCF %.2f\n", n, fromPacked(record + 14 + 2 * c));
    else sendFormatted_653("SENSE%d:CORR:GAIN1 %.2f\n", n, fromPacked(record + 18 + 2 * c));
    // The cast to int16_t brings the sign back: 0xFF6A is -150 and so -1.50 dB.
    double offset = int16_t(get16(record + 22 + 2 * c)) / 100.0;
    sendFormatted_653("SENSE%d:CORR:GAIN2 %.2f\n", n, offset);
    // The record has no flag for the offset's state, so an offset of exactly 0 is taken as
    // switched off.
    if (offset == 0.0) sendFormatted_653("SENSE%d:CORR:GAIN2:STAT OFF\n", n);
}

void restoreAveraging(const uint8_t* record) {
    for (int c = 0; c < 2; ++c) {
        const int n = c + 1;
        uint8_t b = record[26 + c];
        if ((b & 0x10) != 0) sendFormatted_653("SENSE%d:AVER:COUNT:AUTO ON\n", n);
        else if (c == 0) sendFormatted_653("SENSE1:AVER:COUNT %d;:SENSE:AVER:STAT ON\n", 1 << (b & 0x0F));
        else sendFormatted_653("SENSE2:AVER:COUNT %d;:SENSE2:AVER:STAT ON\n", 1 << (b & 0x0F));
    }
}

void restoreRanges(const uint8_t* record) {
    static const char* const autoRange[2] = {"SENS:POW:AC:RANG:AUTO 1\n", "SENS2:POW:AC:RANG:AUTO 1\n"};
    static const char* const fixedRange[2] = {"SENS:POW:AC:RANG %1d\n", "SENS2:POW:AC:RANG %1d\n"};
    for (int c = 0; c < 2; ++c) {
        uint8_t b = record[28 + c];
        // The fixed range is sent only for a sensor that has ranges and a byte without bit 0x10,
        // in which case the byte is the range number itself. Otherwise the channel gets automatic
        // ranging.
        if (sensorIsKesto_653(c) && (b & 0x10) == 0) sendFormatted_653(fixedRange[c], int(b));
        else sendScpi_653(autoRange[c]);
    }
}

// The measurement set-up chooses an entry channel of its own: the record's
// entry channel is set after it, as "lp1" names it after the set-up.
void restore(const uint8_t* record) {
    static void (*const setUps[])() = {meas_A, meas_B, meas_A_over_B, meas_B_over_A, meas_A_minus_B, meas_B_minus_A};
    // The byte indexes the table above, so its order must follow measMode. A value above 5 leaves
    // the measurement as it is.
    if (record[5] <= 5) setUps[record[5]]();
    if (record[4] == 0) set_A_parameters();
    else set_B_parameters();
    // Must follow the measurement set-up, which turns relative mode off.
    F44_653(record[6] != 0 ? 1 : 0);
    uint32_t bits = get16(record + 7) << 16 | get16(record + 9);
    float reference = 0;
    std::memcpy(&reference, &bits, sizeof reference);
    // Milliwatts go back to watts here. The write follows F44_653, so the recorded reference
    // stands even if that call takes one of its own.
    writeState<Qzl_Float64>(IST_calc_rel_mag_watts, activeWindow_653(), double(reference) / 1000.0, QZL_TYPE_F64);
    F13_653(record[12] != 0 ? 1 : 0);
    if (record[13] != 0) F12_653();
    else F11_653();
    for (int c = 0; c < 2; ++c) restoreChannel(record, c);
    restoreAveraging(record);
    restoreRanges(record);
}

// The record's bytes are no commands: the scanner drops the one it read
// ahead past the token as well as the rest of the message.
void endLearnInput(lang_qv65x* r) {
    grammar65x().lex_input[0] = 0;
    lexicon_restart();
    // With the flag down, F53_653 counts 0 received bytes until a new transfer raises it again.
    r->ip_xfer = 0;
}

}  // namespace

// Changes the text in place and keeps its length. With `sign`, a number without a minus needs at
// least one leading blank, because its first character is overwritten by "+".
void spacesToZeroes(char* text, bool sign) {
    char* p = text;
    while (*p == ' ') *p++ = '0';
    if (!sign) return;
    if (*p == '-') {
        *p = '0';
        text[0] = '-';
    } else {
        text[0] = '+';
    }
}

// Meant for 0 to 999.9: 5 is printed as "  5.0" and packs to 0x0050. Packing stops after four
// digits, so a larger value would lose its last ones.
uint16_t packedDigits(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f", value);
    unsigned digits = 0;
    int count = 0;
    for (const char* p = text; *p != 0 && count < 4; ++p) {
        if (*p == '.') continue;
        digits = digits << 4 | unsigned(*p == ' ' ? 0 : *p - '0');
        ++count;
    }
    return uint16_t(digits);
}

void F51_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    std::string text = "TR";
    text += r->trig_mode == free_run ? "3" : r->trig_delay == delay_on ? "2" : "1";
    static const char* const modes[] = {"AP", "BP", "AR", "BR", "AD", "BD"};
    // measMode indexes the table directly, so it must stay between 0 and 5.
    text += modes[r->measMode];
    text += "AE";
    channelBlock(text, 0);
    text += "BE";
    channelBlock(text, 1);
    // Each channel block is headed by its own channel code, so the true entry channel is named
    // after both to be the one left in force when the text is sent back.
    text += r->entry_channel == 0 ? "AE" : "BE";
    text += istReadEnum(IST_meas_units, activeWindow_653()) == 0 ? "LN" : "LG";
    text += wChannelACalibratorIsOnCheck() ? "OC1" : "OC0";
    int groupTrigger = 0;
    {
        // The guard covers only the copy, and the answer is built and sent after it is released.
        StatusGuard guard;
        groupTrigger = r->status_message.group_trigger_mode;
    }
    text += groupTrigger == 0 ? "GT0" : groupTrigger == 1 ? "GT1" : "GT2";
    text += r->limits_checking ? "LM1\n" : "LM0\n";
    answer(text.c_str());
}

void F52_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    waitForZeroCalDone();
    uint8_t record[LEARN_RECORD_SIZE];
    buildRecord(r, record);
    // Earlier output is dropped before the transfer is set up. The length is given in buffLen
    // because the record is binary: it has no terminator and holds zero bytes, such as byte 11.
    killOutput();
    r->op_xfer = 1;
    r->buffLen = LEARN_RECORD_SIZE;
    r->query = 2;
    output_qvib(reinterpret_cast<const char*>(record));
}

void F53_653(char* learnRecord) {
    lang_qv65x* r = qv65x;
    if (r == nullptr || learnRecord == nullptr) return;
    waitForZeroCalDone();
    const auto* record = reinterpret_cast<const uint8_t*>(learnRecord);
    // A record cut short would be completed by whatever the buffer held
    // before: fewer bytes than a record are refused like a bad checksum.
    const int received = r->ip_xfer ? int(legacyBus().lp_bc) : 0;
    if (received < LEARN_RECORD_SIZE) {
        std::fprintf(stderr, "Learn record too short : %d bytes\n", received);
        cmd_error_65x(learn_cs);
        return endLearnInput(r);
    }
    // Both sums are taken before anything is applied, so a damaged record leaves the set-up
    // unchanged.
    const unsigned calculated = checksum(record), expected = get16(record + 2);
    if (calculated != expected) {
        cmd_error_65x(learn_cs);
        std::fprintf(stderr, "Checksum error : calculated=%4x expected=%4x\n", calculated, expected);
        return endLearnInput(r);
    }
    restore(record);
    endLearnInput(r);
}
