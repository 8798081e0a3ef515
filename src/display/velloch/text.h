// Text objects of the windowing layer: a string laid out into lines (with
// font escapes), or into words spread over a fixed width or over tab
// columns, and the text segments written from the layout.  Every public
// operation holds the display-list lock; the line list is one static record
// valid until the next layout, under that lock.
//
// The character word, the unit of a layout and of a text segment: bits 0-7
// the code, 8-11 the character's pen (0: the object's), 12 inverse, 13
// underline, 14 bold (drawn and measured in the run's own font), 15 always 0.
//
// Control characters: ESC & d F (flag character F: 2 inverse, 4 underline,
// 8 bold when the font has a bold partner), ESC & v N s (pen N, 0 to 15), SI
// (pen and enhancements cleared), SO (inverse), DLE (underline); backslash f
// and one or two digits changes the font (line lists only).  Any other
// control character or escape is skipped with an error in the layer's queue
// (a bad escape gives up its ESC only: the rest is drawn as text).
#pragma once

#include <cstdint>

#include "src/display/velloch/display.h"

constexpr int MAX_LINE_ENTRIES = 25;
constexpr int MAX_WORDS = 20;
constexpr int MAX_TEXT_CHARS = 499;   // of the 500 character words a list holds
constexpr int16_t ENHANCE_ATTR_MASK = 0x7000;
constexpr int16_t INVERSE_ATTR = 0x1000;
constexpr int16_t UNDERLINE_ATTR = 0x2000;
constexpr int16_t BOLD_ATTR = 0x4000;

// One run of characters in one font; a visual line is one or more runs.
struct OneLine {
    int16_t hx;          // width of the run
    int16_t vy;          // height it adds: the line's cell height on its last run, else 0
    DcPoint ulc;         // from the object's upper-left corner
    int16_t charCount;
    int16_t* wc;         // into theLines
    uint8_t lineFont;
    bool realNewLine;    // begins a visual line (else a font escape began it)
    int lineNumber;      // of the visual line, from 1
};

struct DsLineList {
    int16_t lineCount, dx, dy;   // entries; widest visual line; sum of line heights
    OneLine lines[MAX_LINE_ENTRIES];
    int16_t theLines[MAX_TEXT_CHARS + 1];
    int16_t* nextLine;
};

struct DsWord {
    int16_t charCount, width;
    int16_t* wc;
};

struct DsWordList {
    int16_t wordCount, dx, dy;   // words; sum of their widths; the font's cell height
    DsWord words[MAX_WORDS];
    int16_t theWords[MAX_TEXT_CHARS + 1];
    int16_t* nextWord;
};

struct TabSpecifier {
    char type;       // 'L', 'C' or 'R' in either case; any other acts as 'L'
    int16_t width;   // of the column
};

Item drawTextFont(DsWindow parentWindow, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint,
                  AnchorPoint aPoint, FontId font);
Item drawText(DsWindow parentWindow, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint, AnchorPoint aPoint);
// 0, or 1 when the tag is no live text object.
int16_t reDrawText(Item tag, const char* text);
// 0, or 1 when the tag is no live text object of fixed width.
int16_t reDrawFormatText(Item tag, const char* text, const TabSpecifier* tabs, int16_t tabCount, char sepChar);
DsStatus setTextFixedWidth(Item tag, DcUnits width);
DsStatus setTextAutoWidth(Item tag);
DsStatus enhanceText(DsObject tag, EnhanceCommand ec);

// The layouts.  The word list is the caller's to free (std::free); null when
// memory ran out.
const DsLineList& buildLineList(FontId font, const char* text);
DsWordList* buildWordList(FontId font, const char* text, char sepChar);
// The font number behind a font escape (one digit, or the first two of
// more): the digits consumed.
int getFontId(const char* text, FontId* font);
bool hasBoldPartner(FontId font);

// The text segments (segments.cpp): a line list's entries at their places,
// words justified over the object's width, words over tab columns; the
// enhancement bits of every character word in a text segment.
void loadText_DLS(DsNode* node, const DsLineList& list);
void loadFixedTextWidth_DLS(DsNode* node, const DsWordList& list);
void loadFormatText_DLS(DsNode* node, const DsWordList& list, const TabSpecifier* tabs, int16_t tabCount);
void setEnhanceText(DsNode* node, EnhanceCommand ec);
// Words a text segment needs: 17, 7 an entry, one a character.
SegSize textSegmentWords(int entries, int chars);
