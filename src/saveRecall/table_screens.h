// What the cal-factor and offset-table screens share: the texts of their
// cells, the frequency entry, the name entry as it will be stored, and the
// front panel's refresh after a cursor move.
#pragma once

#include <cstdint>
#include <string>

#include "src/display/velloch.h"
#include "src/saveRecall/table_services.h"

// A point's frequency in kHz: "1.000GHz", "500.000MHz", "100kHz", "--" for 0.
std::string tableScreens_freqText(uint32_t kHz);
// A cell's text with one blank before and after it (unless it has them).
std::string tableScreens_cell(std::string text);
// A table name (at most 14 characters) centred in 14, as a cell.
std::string tableScreens_centred(const char* name);
// The frequency typed into IST_editTableFreq in kHz by the unit the entry
// ended with ('k', 'M', anything else GHz): truncated, 0 becomes 1.
uint32_t tableScreens_typedKHz(const char* unit);
// A point's frequency into IST_editTableFreq: in GHz above 999999 kHz,
// else in MHz.
void tableScreens_writeFreq(uint32_t kHz);
// The name typed into IST_editTableName as a table keeps it: its first 14
// characters.
void tableScreens_readName(char (&name)[15]);
// The hidden menus' keys a points screen presses: tables_services.pushKey.

// The menu redrawn after a move of a list's highlight.
void tableScreens_refreshMenu();
// An item's inverse video on or off (nothing for no item).
void tableScreens_highlight(Item item, bool on);
