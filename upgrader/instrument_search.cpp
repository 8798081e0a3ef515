/*
 * Lists the VISA resources within one resource manager session, which is closed before the names
 * are sorted and returned.
 */
#include "upgrader/instrument_search.h"

#include <algorithm>

#include "upgrader/visa.h"

using namespace visa;

std::vector<std::string> find_instruments() {
    std::vector<std::string> found;
    ViSession rm = VI_NULL;
    if (viOpenDefaultRM(&rm) < VI_SUCCESS) return {"viOpenDefaultRM failed"};
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char name[FIND_BUFFER] = {};
    if (viFindRsrc(rm, "?*INSTR", &list, &count, name) >= VI_SUCCESS) {
        for (ViUInt32 i = 0; i < count; ++i) {
            // viFindRsrc has already put the first match in name, so viFindNext runs from the
            // second on.
            if (i > 0 && viFindNext(list, name) < VI_SUCCESS) break;
            if (std::string_view(name).rfind("ASRL", 0) != 0) found.emplace_back(name);
        }
    }
    viClose(rm);
    std::sort(found.begin(), found.end());
    return found;
}
