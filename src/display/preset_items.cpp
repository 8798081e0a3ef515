// The preset window's items: the preset types of the front panel's preset
// screen, in the order of commsPresets_t, and the pens of their labels.
#include <iterator>

#include "src/display/measwnd.h"

namespace {

constexpr const char* ITEMS[] = {
    " DEFAULT ", " Radar ",    " GSM900 ",  " MCPA ",    " EDGE ",     " 802.11a ", " NADC ",   " 802.11b/g ",
    " Bluetooth ", " 1xEV-DO ", " cdmaOne ", " 1xEV-DV ", " W-CDMA ",  " TD-SCDMA ", " cdma2000 ", " DVB ",
    " iDEN ",    " HiperLan2 ", " WIMAX ",   " HSDPA ",   " DME ",      " DME-PRT "};
constexpr int ITEM_COUNT = int(std::size(ITEMS));

// Chosen: the item under the cursor in the highlight pen, every other item
// in the normal pen; each preset applies to whatever sensors are fitted, so
// no item is withheld.
constexpr int NORMAL_PEN = 1, HIGHLIGHT_PEN = 21, GREYED_PEN = 9;

}  // namespace

const char* presetWnd_getItemLabel(int item) { return item >= 0 && item < ITEM_COUNT ? ITEMS[item] : ""; }

int presetWnd_getItemColor(const ScreenWndInst_t* window, int item) {
    if (window == nullptr || item < 0 || item >= ITEM_COUNT) return GREYED_PEN;
    return item == window->cursorPosition ? HIGHLIGHT_PEN : NORMAL_PEN;
}
