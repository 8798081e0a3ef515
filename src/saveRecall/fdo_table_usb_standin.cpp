// The offset tables' exchange with a USB sensor until the tables arrive:
// records that it was asked; a table's name in the sensor is "FDO<n>".
#include <cstdio>
#include <string>

#include "src/common/standin_trace.h"
#include "src/saveRecall/save_recall.h"

void FdoTable::updateUSBFdoTableContent(ChannelCD*) { standin_trace("updateUSBFdoTableContent"); }

void FdoTable::getUsbChCDName(int selection, char* name, int size, ChannelCD*) {
    std::snprintf(name, static_cast<size_t>(size), "FDO%d", selection);
    standin_trace("getUsbChCDName " + std::to_string(selection));
}
