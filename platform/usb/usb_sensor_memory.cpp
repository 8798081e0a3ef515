/*
 * Answers a sensor's table and register commands from memory and keeps that memory in a text file.
 * Run() splits the query mark from the header, works through one chain of command names and
 * returns true for those it has dealt with, refused ones included. The editing commands work on
 * the table that an earlier MEM:TABL:SEL picked, while the offset comes from the table picked by
 * SENS:CORR:CSET2:SEL; both are held as indices into the same list. Changes that get through the
 * chain are saved at its end.
 */
#include "platform/usb/usb_sensor_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kCapacity = 26400;   // chosen: the room the sensor reports
constexpr int kRegisters = 11;

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An empty part between two commas is kept, but an empty string gives no parts and a trailing
// comma adds none: "a,,b" gives three, "a," gives one.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) out.push_back(trimmed(part));
    return out;
}

// Takes off one matching pair of quotes; blanks inside the quotes stay part of the name.
std::string unquoted(const std::string& s) {
    std::string t = trimmed(s);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) return t.substr(1, t.size() - 2);
    return t;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "1.500GHz", "50.000MHz", "100kHz", "5e8": the value in Hz.
bool frequency(const std::string& text, double* hz) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod read nothing, so the text does not start with a number.
    if (end == text.c_str()) return false;
    const std::string unit = upper(trimmed(end));
    // What follows the number is the unit, in either case: "1.500GHz" leaves "GHZ" and gives 1.5 *
    // 1e9. A scale of 0 marks an unknown unit.
    const double scale = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : unit == "HZ" || unit.empty() ? 1 : 0;
    if (scale == 0) return false;
    *hz = v * scale;
    return true;
}

// Seven significant digits, for replies and the file alike: 50 MHz becomes "5.000000e+07".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", v);
    return text;
}

std::string joined(const std::vector<double>& values, double scale) {
    std::string s;
    for (double v : values) s += (s.empty() ? "" : ",") + number(v * scale);
    return s;
}

}  // namespace

// chosen: a new sensor holds four tables of one point (50 MHz, 100 %) and
// registers named State0..State10.
UsbSensorMemory::UsbSensorMemory() {
    for (int t = 1; t <= 4; ++t) tables.push_back({"TABLE" + std::to_string(t), {50e6}, {100.0}});
    for (int r = 0; r < kRegisters; ++r) registers.push_back("State" + std::to_string(r));
}

// An empty path leaves the memory as it is and turns saving off, because load() cannot open it and
// save() returns early.
void UsbSensorMemory::SetFile(const std::string& path) {
    file_ = path;
    load();
}

// Compares names exactly, case included, and takes the first when a loaded file repeats a name.
int UsbSensorMemory::find(const std::string& name) const {
    for (size_t t = 0; t < tables.size(); ++t)
        if (tables[t].name == name) return int(t);
    return -1;
}

unsigned UsbSensorMemory::used() const {
    unsigned n = 0;
    // The two lists are counted apart because they are set by separate commands and may differ in
    // length. The four default tables use 4 * (4 + 2) = 24.
    for (const Table& t : tables) n += unsigned(4 * t.hz.size() + 2 * t.pct.size());   // chosen sizes
    return n;
}

std::string UsbSensorMemory::catalogue(bool withTables, bool withStates) const {
    // The min() keeps the unsigned subtraction from wrapping when loaded tables use more than
    // kCapacity. The defaults give "24,26376".
    std::string s = std::to_string(used()) + "," + std::to_string(kCapacity - std::min(used(), kCapacity));
    if (withTables)
        for (const Table& t : tables)
            s += ",\"" + t.name + ",FDO," + std::to_string(4 * t.hz.size() + 2 * t.pct.size()) + "\"";
    // Register 0 is left out here, which agrees with MEM:NST? answering kRegisters - 1.
    if (withStates)
        for (int r = 1; r < kRegisters; ++r) s += ",\"" + registers[size_t(r)] + ",STAT,0\"";
    return s;
}

double UsbSensorMemory::OffsetPercent(double hz) const {
    // The index starts at -1, and load() can replace the tables with a shorter list, so it is
    // checked at each use.
    const Table* t = cset2 >= 0 && cset2 < int(tables.size()) ? &tables[size_t(cset2)] : nullptr;
    // Only points that have both a frequency and a gain count.
    const size_t n = t == nullptr ? 0 : std::min(t->hz.size(), t->pct.size());
    if (n == 0) return 100;
    if (hz <= t->hz[0]) return t->pct[0];
    // Arriving at i means hz lies above point i - 1, so the divisor cannot be zero even when a
    // frequency is repeated. With 100 % at 50 MHz and 90 % at 150 MHz, 100 MHz gives 100 + 50e6 *
    // -10 / 100e6 = 95.
    for (size_t i = 1; i < n; ++i)
        if (hz <= t->hz[i])
            return t->pct[i - 1] + (hz - t->hz[i - 1]) * (t->pct[i] - t->pct[i - 1]) / (t->hz[i] - t->hz[i - 1]);
    return t->pct[n - 1];
}

bool UsbSensorMemory::Run(const std::string& header, const std::string& argument, double sensorHz, std::string* reply,
                          Error* error) {
    const bool query = !header.empty() && header.back() == '?';
    const std::string name = query ? header.substr(0, header.size() - 1) : header;
    // A refused command still counts as taken, hence true; returning from here also skips the
    // save.
    auto fail = [error](int code, const char* text) {
        *error = {code, text};
        return true;
    };
    // Null while no table is selected or the index is out of range; the editing commands answer
    // that with a settings conflict.
    Table* sel = selected >= 0 && selected < int(tables.size()) ? &tables[size_t(selected)] : nullptr;

    if (name == "SENS:CORR:FDOF" && query) {
        *reply = number(OffsetPercent(sensorHz));
        return true;
    }
    // The table chosen for correction by name, unquoted as MEM:TABL:SEL? answers it.
    if (name == "SENS:CORR:CSET2:SEL" && query) {
        *reply = cset2 >= 0 && cset2 < int(tables.size()) ? tables[size_t(cset2)].name : "";
        return true;
    }
    if (name == "SENS:CORR:CSET2:SEL" && !query) {
        const int t = find(unquoted(argument));
        if (t < 0) return fail(-224, "Illegal parameter value");
        cset2 = t;
        return false;   // kept with the other settings too
    }
    if (name.rfind("MEM:", 0) != 0) return false;

    if (query && (name == "MEM:CAT:ALL" || name == "MEM:CAT")) *reply = catalogue(true, true);
    else if (query && (name == "MEM:CAT:TABL" || name == "MEM:CAT:TABLE")) *reply = catalogue(true, false);
    else if (query && name == "MEM:CAT:STAT") *reply = catalogue(false, true);
    else if (query && (name == "MEM:FREE:ALL" || name == "MEM:FREE" || name == "MEM:FREE:TABL"))
        *reply = std::to_string(kCapacity - std::min(used(), kCapacity)) + "," + std::to_string(used());
    else if (query && name == "MEM:FREE:STAT") *reply = "0,0";
    else if (query && name == "MEM:NST") *reply = std::to_string(kRegisters - 1);
    else if (query && name == "MEM:STAT:CAT") {
        // The commas depend on the reply being empty so far, so the caller must pass in an empty
        // string.
        for (const std::string& r : registers) *reply += (reply->empty() ? "\"" : ",\"") + r + "\"";
    } else if (name == "MEM:STAT:DEF") {
        const std::vector<std::string> parts = split(argument, ',');
        if (query) {
            // The query goes the other way: it takes a name and answers the register's number.
            const auto it = std::find(registers.begin(), registers.end(), unquoted(argument));
            if (it == registers.end()) return fail(-257, "File name error");
            *reply = std::to_string(it - registers.begin());
            return true;
        }
        if (parts.size() != 2) return fail(-109, "Missing parameter");
        const int reg = std::atoi(parts[1].c_str());
        if (reg < 0 || reg >= kRegisters) return fail(-222, "Data out of range");
        // A name may stand in one register only; giving a register the name it already has is
        // refused as well.
        if (std::find(registers.begin(), registers.end(), unquoted(parts[0])) != registers.end())
            return fail(-257, "File name error");
        registers[size_t(reg)] = unquoted(parts[0]);
    } else if (!query && name == "MEM:CLE:NAME") {
        const int t = find(unquoted(argument));
        if (t < 0) return fail(-224, "Illegal parameter value");
        // Only the points go. The table and its name stay, so `selected` and `cset2` still point
        // at the same tables.
        tables[size_t(t)].hz.clear();
        tables[size_t(t)].pct.clear();
    } else if (!query && name == "MEM:CLE:TABL") {
        if (sel == nullptr) return fail(-221, "Settings conflict");
        sel->hz.clear();
        sel->pct.clear();
    } else if (name == "MEM:TABL:SEL") {
        if (query) {
            *reply = sel != nullptr ? sel->name : "";
            return true;
        }
        const int t = find(unquoted(argument));
        if (t < 0) return fail(-224, "Illegal parameter value");
        selected = t;
    } else if (!query && name == "MEM:TABL:MOVE") {
        const std::vector<std::string> parts = split(argument, ',');
        if (parts.size() != 2) return fail(-109, "Missing parameter");
        const int t = find(unquoted(parts[0]));
        if (t < 0) return fail(-256, "File name not found");
        // The new name must be free. The rename is done in place, so a selected table stays
        // selected under its new name.
        if (find(unquoted(parts[1])) >= 0) return fail(-257, "File name error");
        tables[size_t(t)].name = unquoted(parts[1]);
    } else if (name == "MEM:TABL:FREQ" || name == "MEM:TABL:GAIN") {
        const bool freq = name == "MEM:TABL:FREQ";
        if (sel == nullptr) return fail(-221, "Settings conflict");
        if (query) {
            *reply = freq ? joined(sel->hz, 1) : joined(sel->pct, 1);
            return true;
        }
        // The values are collected first, so a bad entry leaves the old list untouched. An empty
        // argument gives no values and so empties the list.
        std::vector<double> values;
        for (const std::string& part : split(argument, ',')) {
            double v = 0;
            // Frequencies may carry a unit and go through frequency(); for gains the comma
            // expression stores the value and then tests for an empty part.
            if (freq ? !frequency(part, &v) : (v = std::strtod(part.c_str(), nullptr), part.empty()))
                return fail(-224, "Illegal parameter value");
            values.push_back(v);
        }
        (freq ? sel->hz : sel->pct) = values;
    } else if (query && (name == "MEM:TABL:FREQ:POIN" || name == "MEM:TABL:GAIN:POIN")) {
        if (sel == nullptr) return fail(-221, "Settings conflict");
        *reply = std::to_string(name == "MEM:TABL:FREQ:POIN" ? sel->hz.size() : sel->pct.size());
    } else {
        return false;
    }
    // The queries that get here have changed nothing, so only commands write the file.
    if (!query) save();
    return true;
}

// The file: one line per register ("STATE <n> <name>") and per table
// ("TABLE <name>", "FREQ <hz>,...", "GAIN <pct>,...").
void UsbSensorMemory::load() {
    std::ifstream in(file_);
    if (!in) return;
    // The file's tables replace the present ones as a whole, while a register the file does not
    // mention keeps its name.
    std::vector<Table> read;
    std::vector<std::string> regs = registers;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        // The rest of the line is the name, blanks included. FREQ and GAIN lines belong to the
        // last TABLE line above them and are ignored before the first.
        if (key == "TABLE") read.push_back({rest, {}, {}});
        else if ((key == "FREQ" || key == "GAIN") && !read.empty()) {
            std::vector<double>& into = key == "FREQ" ? read.back().hz : read.back().pct;
            for (const std::string& v : split(rest, ','))
                if (!v.empty()) into.push_back(std::strtod(v.c_str(), nullptr));
        } else if (key == "STATE") {
            const size_t gap = rest.find(' ');
            const int r = std::atoi(rest.substr(0, gap).c_str());
            // "STATE 3 My Setup" puts "My Setup" into register 3; a number out of range or a line
            // without a name is ignored.
            if (r >= 0 && r < kRegisters && gap != std::string::npos) regs[size_t(r)] = rest.substr(gap + 1);
        }
    }
    tables = read;
    registers = regs;
}

void UsbSensorMemory::save() const {
    if (file_.empty()) return;
    // The text goes to a second file that then replaces the first, so a write error noticed before
    // the rename leaves the old contents in place.
    const std::string temporary = file_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (size_t r = 0; r < registers.size(); ++r) out << "STATE " << r << " " << registers[r] << "\n";
        for (const Table& t : tables) {
            out << "TABLE " << t.name << "\nFREQ ";
            for (size_t i = 0; i < t.hz.size(); ++i) out << (i ? "," : "") << number(t.hz[i]);
            out << "\nGAIN ";
            for (size_t i = 0; i < t.pct.size(); ++i) out << (i ? "," : "") << number(t.pct[i]);
            out << "\n";
        }
        if (!out) return;
    }
    // Comes after the inner block because the stream's destructor there writes out the rest and
    // closes the file.
    std::rename(temporary.c_str(), file_.c_str());
}
