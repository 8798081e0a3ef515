// The motherboard's real-time clock: the host's clock plus an offset that a
// set changes, kept in the state folder so that it survives a restart.
//
// The record travels in BCD with the bits of each field reversed (rev8 for a
// byte, rev4 for a digit).  Write words: 0 seconds | minutes, 1 hours | day
// of week | date's units, 2 date's tens | month | year's units, 3 year's tens
// in bits 11..8.  The read words carry the same record except that the
// year's tens come in bits 15..12 of word 3.  Each write sets the fields the
// written word completes (word 2 the date and the month, word 3 the year);
// a field that does not decode to a valid value is left as it is.  Reading
// word 0 latches the whole record for the three words after it.
#include <cstdio>
#include <fstream>

#include "platform/host_file.h"
#include "platform/motherboard_parts.h"

namespace {

// Only the low eight bits count, and a second call undoes the first, so read and write share it.
// Reversing a byte also swaps its digits: 0x25 becomes 0xA4, the reversed units (0xA) before the
// reversed tens (0x4). That is why a split field is joined units first in write.
unsigned rev8(unsigned x) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        if (x & (1u << i)) r |= 1u << (7 - i);
    return r;
}
unsigned rev4(unsigned x) {
    unsigned r = 0;
    for (int i = 0; i < 4; ++i)
        if (x & (1u << i)) r |= 1u << (3 - i);
    return r;
}
// Holds for 0 to 99 only: 59 gives 0x59.
unsigned bcd(unsigned v) { return ((v / 10) << 4) | (v % 10); }
unsigned bin(unsigned b) { return ((b & 0xF0) >> 4) * 10 + (b & 0x0F); }
// Has to pass before bin is trusted, because bin takes any nibble: 0x1F would come out as 25.
bool digits(unsigned b) { return (b & 0x0F) <= 9 && (b >> 4) <= 9; }

int64_t hostNow() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// Both numbers must parse before either is taken; with a missing or damaged file the members keep
// their initial values.
MbRtc::MbRtc(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    int64_t offset = 0;
    int shift = 0;
    if (in >> offset >> shift) {
        offset_ = offset;
        // The remainder of a negative number is negative in C++, so 7 is added: -1 becomes 6. read
        // relies on a shift that is not negative.
        dayShift_ = ((shift % 7) + 7) % 7;
    }
}

// Broken down as UTC, the counterpart of timegm in set, so no time zone or daylight saving gets
// into the offset.
std::tm MbRtc::now() const {
    std::time_t t = static_cast<std::time_t>(hostNow() + offset_);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Takes a copy because timegm rewrites it: out-of-range dates carry over (31 April becomes 1 May)
// and tm_wday is computed from the date. The day shift therefore has to come after that call.
void MbRtc::set(std::tm t) {
    t.tm_isdst = 0;
    int64_t when = static_cast<int64_t>(timegm(&t));   // normalises t
    offset_ = when - hostNow();
    // The written day of the week need not match the date, so the difference is kept. With Sunday
    // (0) wanted on a Wednesday (3) the shift is 4, and read gets (3 + 4) % 7 = 0. Working it out
    // on each set keeps the day from word 1 when words 2 and 3 move the date.
    if (wantedDay_ >= 0) dayShift_ = ((wantedDay_ - t.tm_wday) % 7 + 7) % 7;
    save();
}

// Writes the two numbers in the order the constructor reads them. The longest line is 33
// characters, so n is the length really held in text.
void MbRtc::save() const {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%lld %d\n", static_cast<long long>(offset_), dayShift_);
    hostReplaceFile(path_, text, static_cast<size_t>(n));
}

// Words 1 to 3 come from the latch without looking at the clock, so word 0 must be read first;
// otherwise they belong to the previous record. This keeps a midnight between two reads from
// mixing two dates.
uint16_t MbRtc::read(int word) {
    if (word == 0) {
        std::tm t = now();
        unsigned wday = static_cast<unsigned>((t.tm_wday + dayShift_) % 7);
        // The record counts days 1 to 7 with Sunday as 7, while tm_wday has Sunday as 0.
        unsigned day = wday == 0 ? 7 : wday;
        unsigned date = bcd(static_cast<unsigned>(t.tm_mday));
        unsigned year = bcd(static_cast<unsigned>((t.tm_year + 1900) % 100));
        // At 37 seconds and 5 minutes, 0x37 reverses to 0xEC and 0x05 to 0xA0, giving 0xECA0.
        latched_[0] = static_cast<uint16_t>(rev8(bcd(t.tm_sec)) << 8 | rev8(bcd(t.tm_min)));
        latched_[1] = static_cast<uint16_t>(rev8(bcd(t.tm_hour)) << 8 | rev4(day) << 4 | rev4(date & 0xF));
        latched_[2] = static_cast<uint16_t>(rev4(date >> 4) << 12 | rev8(bcd(t.tm_mon + 1)) << 4 | rev4(year & 0xF));
        latched_[3] = static_cast<uint16_t>(rev4(year >> 4) << 12);
    }
    return latched_[word & 3];
}

// Starts from the running time, so fields the word does not carry go on unchanged. Fields split
// over two words take their first half from written_, so the words have to be written in ascending
// order.
void MbRtc::write(int word, uint16_t value) {
    written_[word & 3] = value;
    std::tm t = now();
    switch (word & 3) {
    case 0: {
        unsigned sec = rev8(value >> 8), min = rev8(value & 0xFF);
        if (digits(sec) && bin(sec) <= 59) t.tm_sec = static_cast<int>(bin(sec));
        if (digits(min) && bin(min) <= 59) t.tm_min = static_cast<int>(bin(min));
        break;
    }
    case 1: {
        unsigned hour = rev8(value >> 8), day = rev4((value >> 4) & 0xF);
        if (digits(hour) && bin(hour) <= 23) t.tm_hour = static_cast<int>(bin(hour));
        // Kept apart from t because timegm ignores tm_wday on input; set turns it into the shift.
        if (day >= 1 && day <= 7) wantedDay_ = day == 7 ? 0 : static_cast<int>(day);
        break;
    }
    case 2: {
        // For the 25th, word 1 ends in 0xA and word 2 begins with 0x4: 0xA4 reverses to 0x25.
        unsigned date = rev8(static_cast<unsigned>((written_[1] & 0xF) << 4 | value >> 12));
        unsigned month = rev8((value >> 4) & 0xFF);
        if (digits(month) && bin(month) >= 1 && bin(month) <= 12) t.tm_mon = static_cast<int>(bin(month)) - 1;
        if (digits(date) && bin(date) >= 1 && bin(date) <= 31) t.tm_mday = static_cast<int>(bin(date));
        break;
    }
    default: {
        unsigned year = rev8(static_cast<unsigned>((written_[2] & 0xF) << 4 | ((value >> 8) & 0xF)));
        // Two digits always mean 2000 to 2099, as tm_year counts from 1900: 25 is stored as 125.
        if (digits(year)) t.tm_year = 100 + static_cast<int>(bin(year));
        break;
    }
    }
    set(t);
}

// ---- motherboard.conf -------------------------------------------------------------------

namespace {

// Ties a setting's name to its member, so one table row serves both reading and writing.
struct Key {
    const char* name;
    int MbConditions::*field;
};
const Key intKeys[] = {
    {"battery_charge", &MbConditions::batteryCharge},   {"battery_capacity", &MbConditions::batteryCapacity},
    {"battery_runtime", &MbConditions::batteryRunTime}, {"battery_temperature", &MbConditions::batteryTemperature},
    {"battery_voltage", &MbConditions::batteryVoltage}, {"battery_current", &MbConditions::batteryCurrent},
    {"rtc_battery_voltage", &MbConditions::rtcBatteryVoltage}, {"ref_tp1_on", &MbConditions::refTp1On},
    {"ref_tp2_on", &MbConditions::refTp2On},
};
struct BoolKey {
    const char* name;
    bool MbConditions::*field;
};
const BoolKey boolKeys[] = {
    {"ac", &MbConditions::ac},
    {"battery", &MbConditions::battery},
    {"fan_failed", &MbConditions::fanFailed},
    {"over_temperature", &MbConditions::overTemperature},
    {"trig_loopback_cable", &MbConditions::trigLoopbackCable},
};

}  // namespace

// The position is the index into adcInputMv, so the order matters. Each channel needs a name: a
// missing one would be a null pointer in the reader's comparison.
const char* const mbAdcKeys[MB_ADC_CHANNELS] = {
    "adc_pls1pt5vts", "adc_pls2pt5vts", "adc_pls3pt3vts", "adc_pls5vts", "adc_pls12vts",
    "adc_fan",        "adc_mns5vts",    "adc_mns12vts",   "adc_reftp1",  "adc_reftp2",
    "adc_batmon",     "adc_inthscale",  "adc_intzscale",  "adc_intfscale",
};

// Works on a copy that starts from c: settings the file leaves out keep their present value, a
// repeated one takes its last value, and a file that cannot be opened leaves c untouched.
bool mbReadConditions(const std::string& path, MbConditions& c) {
    std::ifstream in(path);
    if (!in) return false;
    MbConditions n = c;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        char name[40], text[64];
        // mbReadCwKey sees the value as text first; only a line it does not take is parsed as a
        // number below.
        if (std::sscanf(line.c_str(), " %39[a-z0-9_] = %63s", name, text) == 2 && mbReadCwKey(path, name, text, n))
            continue;
        long value;
        // %li also accepts hexadecimal, which the battery_alarms line needs, and reads a leading 0
        // as octal: 010 is 8.
        if (std::sscanf(line.c_str(), " %39[a-z0-9_] = %li", name, &value) != 2) {
            std::fprintf(stderr, "%s: line ignored: %s\n", path.c_str(), line.c_str());
            continue;
        }
        bool known = false;
        for (const Key& k : intKeys)
            if (std::string(name) == k.name) n.*(k.field) = static_cast<int>(value), known = true;
        for (const BoolKey& k : boolKeys)
            if (std::string(name) == k.name) n.*(k.field) = value != 0, known = true;
        if (std::string(name) == "battery_alarms") n.batteryAlarms = static_cast<uint16_t>(value), known = true;
        for (int a = 0; a < MB_ADC_CHANNELS; ++a)
            if (std::string(name) == mbAdcKeys[a]) n.adcInputMv[a] = static_cast<int>(value), known = true;
        if (!known) std::fprintf(stderr, "%s: unknown setting ignored: %s\n", path.c_str(), name);
    }
    c = n;
    return true;
}

int mbWriteConditions(const std::string& path, const MbConditions& c) {
    std::string text =
        "# Conditions of the simulated motherboard, read again when this file changes.\n"
        "# ac, battery, fan_failed, over_temperature, trig_loopback_cable (a cable from the\n"
        "# rear Trig Out to Trig In): 0 or 1; battery_charge in %,\n"
        "# battery_capacity in mAh, battery_runtime in minutes, battery_temperature in C,\n"
        "# battery_voltage in mV, battery_current in mA (negative: discharging),\n"
        "# battery_alarms: extra BatteryStatus bits (0x8000 over-charged, 0x1000 over-temperature).\n"
        "# rtc_battery_voltage, ref_tp1_on, ref_tp2_on (the calibrator's test points while on) in mV.\n"
        "# A housekeeping ADC input may be set outright in mV at the converter (0 to 2500):\n"
        "# adc_pls1pt5vts, adc_pls2pt5vts, adc_pls3pt3vts, adc_pls5vts, adc_pls12vts, adc_fan,\n"
        "# adc_mns5vts, adc_mns12vts, adc_reftp1, adc_reftp2, adc_batmon, adc_inthscale,\n"
        "# adc_intzscale, adc_intfscale (unset: the model's own inputs).\n";
    char line[80];
    for (const BoolKey& k : boolKeys) {
        std::snprintf(line, sizeof line, "%s = %d\n", k.name, c.*(k.field) ? 1 : 0);
        text += line;
    }
    for (const Key& k : intKeys) {
        std::snprintf(line, sizeof line, "%s = %d\n", k.name, c.*(k.field));
        text += line;
    }
    std::snprintf(line, sizeof line, "battery_alarms = 0x%04X\n", c.batteryAlarms);
    text += line;
    for (int a = 0; a < MB_ADC_CHANNELS; ++a) {
        // An unset channel gets no line, so reading the file back leaves that channel as the
        // caller has it.
        if (c.adcInputMv[a] == MB_ADC_UNSET) continue;
        std::snprintf(line, sizeof line, "%s = %d\n", mbAdcKeys[a], c.adcInputMv[a]);
        text += line;
    }
    text += mbCwKeyLines(c);
    return hostReplaceFile(path, text.data(), text.size());
}
