// The animated trigger-slope icons: each holds the frame characters of its
// slope (glyphs of the trigger-symbol font) and hands out the next one when
// stepped; the icons draw nothing.  The factory keeps one icon per slope
// and measurement window, and one per slope and trace control window, made
// on first demand and kept.  Task DISP only; the tables have no lock.
#pragma once

#include <cstdint>

enum AnimatedIconType_t { ANIM_TRIG_POS_SLOPE_ICON = 0, ANIM_TRIG_NEG_SLOPE_ICON = 1, NUMBER_OF_ANIMATED_ICONS = 2 };

struct AnimatedIcon_Tag;
typedef struct AnimatedIcon_Tag AnimatedIconInst_t;
struct AnimatedIcon_Tag {
    AnimatedIconType_t iconType;
    const char* iconStream;   // the frames, ending with the text terminator
    uint16_t currentIcon;
    char (*animate)(AnimatedIconInst_t* icon);   // the next frame (0 after the last one)
    char (*reset)(AnimatedIconInst_t* icon);     // back to the first
};

AnimatedIconInst_t* icon_create(AnimatedIconType_t type, const char* stream);
char icon_reset(AnimatedIconInst_t* icon);
char icon_animate(AnimatedIconInst_t* icon);
// The icon of a slope for measurement window 0 to 3 (trace control window 0
// to 2), reset to its first frame; null, after an assertion report, for
// any other type or window.
AnimatedIconInst_t* iconFactory_createIcon(int type, int window);
AnimatedIconInst_t* iconFactory_createIconForTraceCtrl(int type, int index);
