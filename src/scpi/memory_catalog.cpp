// The MEMory handlers of the meter's own stores: catalogues and free space of
// the cal-factor tables, the offset tables and the state registers, the
// naming of state registers and the clearing of a table or register by name.
//
// Room is counted in 32 bits and reported as what is left (capacity less
// what is used), so the figures neither wrap nor claim room that is taken.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/meas/utils.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint16_t LISTED_REGISTERS = 10;   // registers 1 to 10
constexpr std::size_t NAME_SIZE = 16;

struct Figures {
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint32_t available() const { return capacity > used ? capacity - used : 0; }
    Figures& operator+=(const Figures& o) {
        used += o.used;
        capacity += o.capacity;
        return *this;
    }
};

using Entries = std::vector<std::string>;

std::string entry(const uint8_t* name, const char* kind, uint32_t size) {
    char text[NAME_SIZE + 32];
    std::snprintf(text, sizeof text, "\"%.*s,%s,%u\"", int(NAME_SIZE - 1), reinterpret_cast<const char*>(name), kind,
                  size);
    return text;
}

Figures cfTables(Entries* list) {
    Figures f;
    if (cfTable == nullptr) return f;
    f.capacity = cfTable->getMemoryAvailable();
    for (uint16_t t = 0; t < CfTable::TABLES; ++t) {
        const uint32_t size = uint32_t(cfTable->getSizeBytes(t));
        f.used += size;
        uint8_t name[NAME_SIZE] = {};
        cfTable->getName(t, name);
        if (list != nullptr) list->push_back(entry(name, "TABL", size));
    }
    return f;
}

Figures fdoTables(Entries* list) {
    Figures f;
    if (fdoTable == nullptr) return f;
    f.capacity = fdoTable->getMemoryAvailable();
    for (uint16_t t = 0; t < FdoTable::TABLES; ++t) {
        const uint32_t size = uint32_t(fdoTable->getSizeBytes(t));
        f.used += size;
        uint8_t name[NAME_SIZE] = {};
        fdoTable->getName(t, name);
        if (list != nullptr) list->push_back(entry(name, "TABL", size));
    }
    return f;
}

// Register 0 counts in the figures but is not listed.
Figures registers(Entries* list) {
    Figures f;
    if (saveRecall == nullptr) return f;
    f.capacity = saveRecall->getMemoryAvailable();
    for (uint16_t r = 0; r < SaveRecall::NUM_REGISTERS; ++r) {
        const uint32_t size = saveRecall->getSize(r);
        f.used += size;
        if (r == 0 || r > LISTED_REGISTERS || list == nullptr) continue;
        uint8_t name[NAME_SIZE] = {};
        saveRecall->getName(r, name);
        list->push_back(entry(name, "STAT", size));
    }
    return f;
}

Qzl_Happening answer(Qzl_Block* resp, const std::string& text) {
    const std::size_t n = std::min(text.size(), STANDARD_TMP_SCPI_BUFF_SIZE - 1);
    std::memcpy(scpi_resp_str, text.data(), n);
    scpi_resp_str[n] = '\0';
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp->count = Qzl_Int32(n);
    return hap_OK;
}

std::string joined(const Entries& list) {
    std::string text;
    for (const std::string& e : list) text += (text.empty() ? "" : ",") + e;
    return text;
}

// "used,available," and the entries.
Qzl_Happening catalogue(Qzl_Block* resp, const Figures& f, const Entries& list) {
    return answer(resp, std::to_string(f.used) + "," + std::to_string(f.available()) + "," + joined(list));
}

// "available,used".
Qzl_Happening freeRoom(Qzl_Block* resp, const Figures& f) {
    return answer(resp, std::to_string(f.available()) + "," + std::to_string(f.used));
}

Figures tables(Entries* list) {
    Figures f = cfTables(list);
    f += fdoTables(list);
    return f;
}

Figures everything(Entries* list) {
    Figures f = tables(list);
    f += registers(list);
    return f;
}

}  // namespace

// ---- catalogues and room ----------------------------------------------------------------------------

Qzl_Happening mem_cat_all_q(Qzl_Block* resp1data) {
    Entries list;
    const Figures f = everything(&list);
    return catalogue(resp1data, f, list);
}

Qzl_Happening mem_cat_tbl_q(Qzl_Block* resp1data) {
    Entries list;
    const Figures f = tables(&list);
    return catalogue(resp1data, f, list);
}

Qzl_Happening mem_cat_stat_q(Qzl_Block* resp1data) {
    Entries list;
    const Figures f = registers(&list);
    return catalogue(resp1data, f, list);
}

Qzl_Happening mem_free_all_q(Qzl_Block* resp1data) { return freeRoom(resp1data, everything(nullptr)); }

Qzl_Happening mem_free_stat_q(Qzl_Block* resp1data) { return freeRoom(resp1data, registers(nullptr)); }

Qzl_Happening mem_free_tabl_q(Qzl_Block* resp1data) { return freeRoom(resp1data, tables(nullptr)); }

Qzl_Happening mem_free_nst_q(Qzl_UInt16* resp1data) {
    *resp1data = LISTED_REGISTERS;
    return hap_OK;
}

// ---- state register names ----------------------------------------------------------------------------

Qzl_Happening mem_stat_cat_q(Qzl_Block* resp1data) {
    Entries names;
    for (uint16_t r = 0; saveRecall != nullptr && r < SaveRecall::NUM_REGISTERS; ++r) {
        uint8_t name[NAME_SIZE] = {};
        saveRecall->getName(r, name);
        names.push_back("\"" + std::string(reinterpret_cast<char*>(name), strnlen(reinterpret_cast<char*>(name), NAME_SIZE - 1)) + "\"");
    }
    return answer(resp1data, joined(names));
}

Qzl_Happening mem_stat_def(char* par1data, Qzl_UInt16 par2data) {
    if (!validName(par1data)) return hap_illegalParmValue;
    if (par2data >= SaveRecall::NUM_REGISTERS) return hap_argOutOfRange;
    uint16_t index = 0;
    if (cfTable != nullptr && cfTable->isTableName(par1data, &index)) return HAP_FILE_NAME_ERROR;
    if (saveRecall == nullptr || saveRecall->changeName(par2data, par1data) != 0) return HAP_FILE_NAME_ERROR;
    return hap_OK;
}

Qzl_Happening mem_stat_def_q(char* par1data, Qzl_UInt16* resp1data) {
    if (!validName(par1data)) return hap_illegalParmValue;
    uint16_t reg = 0;
    if (saveRecall == nullptr || saveRecall->getRegisterNumber(par1data, &reg) != 0) return HAP_FILE_NAME_ERROR;
    *resp1data = reg;
    return hap_OK;
}

// ---- clearing ------------------------------------------------------------------------------------------

Qzl_Happening mem_cle_name(char* par1data) {
    if (par1data == nullptr) return hap_illegalParmValue;
    uint16_t index = 0;
    if (cfTable != nullptr && cfTable->isTableName(par1data, &index)) {
        cfTable->clearTable(index);
        return hap_OK;
    }
    if (fdoTable != nullptr && fdoTable->isTableName(par1data, &index)) {
        fdoTable->clearTable(FDO_SET_OWN, index);
        return hap_OK;
    }
    if (saveRecall != nullptr && saveRecall->isRegisterName(par1data, &index)) {
        saveRecall->clearRegister(index);
        return hap_OK;
    }
    return hap_illegalParmValue;
}

Qzl_Happening mem_cle_tabl() {
    if (cfTable != nullptr && cfTable->clearSelectedTable() == 0) return hap_OK;
    if (fdoTable != nullptr && fdoTable->clearSelectedTable(FDO_SET_OWN) == 0) return hap_OK;
    return HAP_SETTINGS_CONFLICT;
}
