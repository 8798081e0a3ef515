// The memory of a simulated USB power sensor: its offset tables (name,
// frequencies in Hz, gains in percent) with one selected for editing, its
// saved-state register names, and the MEM... commands that list, name, edit
// and clear them.  The table chosen by SENS:CORR:CSET2:SEL gives the answer
// to SENS:CORR:FDOF? at the sensor's frequency.
//
// With a file set, the memory is read from it at once and written back after
// every change, so a restarted program finds the sensor's tables again.  A
// sensor may hold any number of tables with names of any length (the meter
// must cope with what a sensor reports).
#pragma once

#include <string>
#include <vector>

class UsbSensorMemory {
public:
    struct Table {
        std::string name;
        std::vector<double> hz;
        std::vector<double> pct;
    };
    struct Error {
        int code = 0;
        std::string text;
    };

    UsbSensorMemory();

    // Reads the memory from `path` (keeping the defaults when it is missing
    // or unreadable) and writes it there after each change.
    void SetFile(const std::string& path);
    // true when `header` (upper case, with "?" for a query) is a memory
    // command taken here alone; the reply (empty for none) and an error to
    // queue (code 0 for none).  SENS:CORR:CSET2:SEL is noted and left to the
    // sensor's settings.
    bool Run(const std::string& header, const std::string& argument, double sensorHz, std::string* reply,
             Error* error);

    // The offset of the table chosen for correction (SENS:CORR:CSET2:SEL)
    // at `hz`, in percent: straight lines between its points, its end
    // points beyond them; 100 without a table or points.
    double OffsetPercent(double hz) const;

    std::vector<Table> tables;
    std::vector<std::string> registers;   // 0 to 10
    int selected = -1;
    int cset2 = -1;

private:
    int find(const std::string& name) const;
    std::string catalogue(bool withTables, bool withStates) const;
    unsigned used() const;
    void load();
    void save() const;

    std::string file_;
};
