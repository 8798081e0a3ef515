/*
 * Keeps a table of icons that step through the characters of a fixed string. A factory call checks
 * its indices, then creates the icon in its slot or rewinds the one already there. Callers step an
 * icon through its own function pointers, and the position lives in the icon, so all holders of
 * one slot share it.
 */
#include "src/display/iconfactory.h"

#include <cstring>
#include <new>

#include "src/utils/assert_error.h"

namespace {

constexpr const char* SOURCE = "src/display/iconfactory";
constexpr int MEAS_WINDOWS = 4, TRACE_CTRL_WINDOWS = 3;

// Rising: apostrophe, double quote, number sign; falling: ampersand,
// dollar, percent.  The first of each is the glyph a window shows for its slope.
const char* const iconStreams[NUMBER_OF_ANIMATED_ICONS] = {"'\"#", "&$%"};

AnimatedIconInst_t* animatedIcons[NUMBER_OF_ANIMATED_ICONS][MEAS_WINDOWS] = {};
AnimatedIconInst_t* traceCtrlAnimatedIcons[NUMBER_OF_ANIMATED_ICONS][TRACE_CTRL_WINDOWS] = {};

// N comes from the table passed in, so one body checks windows 0 to 3 for one table and 0 to 2 for
// the other.
template <int N>
AnimatedIconInst_t* fromTable(AnimatedIconInst_t* (&table)[NUMBER_OF_ANIMATED_ICONS][N], int type, int window,
                              const char* missing, int missingLine, int badLine) {
    if (type < 0 || type >= NUMBER_OF_ANIMATED_ICONS || window < 0 || window >= N) {
        handle_assert_error("0", SOURCE, badLine);
        return nullptr;
    }
    // A reference to the slot, so the new icon is stored by the assignment below. If creation
    // fails the slot stays null and the next request tries again.
    AnimatedIconInst_t*& icon = table[type][window];
    if (icon != nullptr) icon->reset(icon);
    else icon = icon_create(AnimatedIconType_t(type), iconStreams[type]);
    if (icon == nullptr) handle_assert_error(missing, SOURCE, missingLine);
    return icon;
}

}  // namespace

AnimatedIconInst_t* icon_create(AnimatedIconType_t type, const char* stream) {
    auto* icon = new (std::nothrow) AnimatedIcon_Tag{};
    if (icon == nullptr) {
        handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    icon->iconType = type;
    // Only the pointer is kept, so the string must outlive the icon.
    icon->iconStream = stream;
    icon->animate = icon_animate;
    icon->reset = icon_reset;
    icon->reset(icon);
    return icon;
}

char icon_reset(AnimatedIconInst_t* icon) {
    icon->currentIcon = 0;
    return icon->iconStream[0];
}

// Frames run first, second, third glyph, then the terminator (an empty
// indicator for one step), then from the first again.
char icon_animate(AnimatedIconInst_t* icon) {
    // After a reset the first call gives the second glyph. With three glyphs the index runs 1, 2,
    // 3 (the terminator), and 4 resets to 0.
    icon->currentIcon = uint16_t(icon->currentIcon + 1);
    if (icon->currentIcon < std::strlen(icon->iconStream) + 1) return icon->iconStream[icon->currentIcon];
    return icon->reset(icon);
}

AnimatedIconInst_t* iconFactory_createIcon(int type, int window) {
    return fromTable(animatedIcons, type, window, "animatedIcons[iconType][window]", __LINE__, __LINE__);
}

AnimatedIconInst_t* iconFactory_createIconForTraceCtrl(int type, int index) {
    return fromTable(traceCtrlAnimatedIcons, type, index, "traceCtrlAnimatedIcons[iconType][window]", __LINE__,
                     __LINE__);
}
