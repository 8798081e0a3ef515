// Text layout: line and word lists, control characters and escapes, line
// positions, and the text objects' creation, redraw and enhancements.
#include "src/display/velloch/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/display/display_lock.h"
#include "src/display/fonts/dsfonts.h"

namespace {

constexpr uint8_t ESC = 27, SI = 15, SO = 14, DLE = 16, LF = 10, CR = 13;
constexpr int MAX_PEN_ESCAPE = 15;   // pens a character word holds
// buildLineList resets and refills this record on each call, so drawTextFont and reDrawText must
// finish with one layout before asking for another.
DsLineList lineList;

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The reporter of one layout: its errors carry the builder's arguments.
struct Layout {
    const char* builder;
    FontId font;
    const char* text;
    int sepChar;   // -1 for a line list

    // `line` is the place in this source that raised the error, not a line of the laid-out text.
    // The text is cut at 500 bytes so that the arguments after it still fit in the buffer.
    void report(DsError e, const char* name, int line) const {
        char desc[640];
        if (sepChar < 0)
            std::snprintf(desc, sizeof desc, "%s %s(font_id=%d, s=%.500s) line %d", name, builder, font, text, line);
        else
            std::snprintf(desc, sizeof desc, "%s %s(font_id=%d, s=%.500s, sepChar=%d) line %d", name, builder, font,
                          text, sepChar, line);
        recordError(e, desc);
    }
};

// ESC & v: the pen number up to 's' or 'S' (the scan ends with the text).
// The characters consumed, 0 when the number is no pen.
int penEscape(const uint8_t* s, int16_t& attr) {
    int n = 0, i = 3;
    // Accumulation stops once n passes 15, so a long digit string cannot overflow: "200" stops at
    // 20 and is refused below. Other characters before the 's' are passed over, and with no digits
    // at all the pen is 0.
    for (; s[i] != 0 && s[i] != 's' && s[i] != 'S'; ++i)
        if (isDigit(s[i]) && n <= MAX_PEN_ESCAPE) n = n * 10 + (s[i] - '0');
    if (n > MAX_PEN_ESCAPE) return 0;
    // The old pen is cleared before the new one is put in: pen 12 becomes 0x0C00, and the
    // enhancement bits stay as they were.
    attr = int16_t((attr & ~PEN_ATTR_MASK) | (n << 8));
    // The terminator counts as consumed only if it is there. Stepping over the closing zero would
    // send the caller's scan past the end of the text.
    return s[i] != 0 ? i + 1 : i;
}

// The bits of the flag character's own code are tested: 'B' (0x42) turns inverse on and the other
// two off, '@' (0x40) turns all three off. The pen is untouched. The caller has checked that s[3]
// is not the end of the text.
int flagEscape(const uint8_t* s, int16_t& attr, FontId font) {
    const uint8_t flag = s[3];
    attr = int16_t((flag & 2) ? attr | INVERSE_ATTR : attr & ~INVERSE_ATTR);
    attr = int16_t((flag & 4) ? attr | UNDERLINE_ATTR : attr & ~UNDERLINE_ATTR);
    attr = int16_t((flag & 8) && hasBoldPartner(font) ? attr | BOLD_ATTR : attr & ~BOLD_ATTR);
    return 4;
}

// A control character or escape at s (its first byte below 32): the
// running attribute changed; the characters consumed.
int controlSequence(const uint8_t* s, int16_t& attr, FontId font, const Layout& layout) {
    switch (s[0]) {
        case ESC: {
            int used = 0;
            // The tests run left to right and stop at the first mismatch, so a text ending right
            // after ESC or '&' is not read beyond its closing zero.
            if (s[1] == '&' && s[2] == 'd' && s[3] != 0) used = flagEscape(s, attr, font);
            else if (s[1] == '&' && s[2] == 'v') used = penEscape(s, attr);
            if (used == 0) layout.report(DS_ERR_BAD_ESCAPE_SEQ, "BAD_ESCAPE_SEQ", __LINE__);
            return used == 0 ? 1 : used;
        }
        case SI: attr = 0; return 1;
        case SO: attr |= INVERSE_ATTR; return 1;
        case DLE: attr |= UNDERLINE_ATTR; return 1;
        default: layout.report(DS_ERR_BAD_CONTROL_CHAR, "BAD_CONTROL_CHAR", __LINE__); return 1;
    }
}

// The mask drops bit 15 and anything in the low byte of the attribute: 'A' (0x41) in pen 3 with
// inverse gives 0x1341.
int16_t characterWord(uint8_t c, int16_t attr) { return int16_t(c | (attr & 0x7F00)); }
int16_t cellHeight(FontId font) { return queryFontCellHeightDC(font); }

// The line list being built.
struct LineBuilder {
    DsLineList& list;
    const Layout& layout;
    FontId font;
    // The entry being filled, at lines[lineCount]. It is not part of the list until closeRun
    // counts it.
    OneLine* run = nullptr;
    // Spans all runs of the visual line; only lineBreak resets it. finish can thus tell that a
    // line has text even when its last run is empty.
    int lineChars = 0;   // characters on the current visual line
    // False from closeRun until the next openRun. It stays false when no entry is left, which
    // keeps finish from closing the same run twice.
    bool open = true;

    // Width and character count are not set here: they start at 0 because initLineList cleared the
    // entries, and each entry is opened only once.
    void openRun(bool newLine, int number) {
        run = &list.lines[list.lineCount];
        run->wc = list.nextLine;
        run->lineFont = uint8_t(font);
        run->realNewLine = newLine;
        run->lineNumber = number;
    }
    // Only the last run of a visual line brings height, so dy counts each line once. That height
    // is the cell height of the font in force at the line's end, whatever fonts came before it.
    void closeRun(bool endOfLine) {
        run->vy = endOfLine ? cellHeight(font) : int16_t(0);
        list.dy = int16_t(list.dy + run->vy);
        ++list.lineCount;
        open = false;
    }
    // Must follow closeRun, which has just advanced lineCount to the index that openRun will
    // write.
    bool roomForEntry() {
        if (list.lineCount < MAX_LINE_ENTRIES) return true;
        layout.report(DS_ERR_TOO_MANY_LINES, "TOO_MANY_LINES", __LINE__);
        return false;
    }
    // False when the scan ends.
    bool lineBreak(bool more) {
        const int number = run->lineNumber;
        closeRun(true);
        lineChars = 0;
        // A line break at the very end of the text adds no empty line after it: "a\n" is one
        // entry, "a\n\nb" three.
        if (!more) return false;
        if (!roomForEntry()) return false;
        openRun(true, number + 1);
        open = true;
        return true;
    }
    bool fontEscape(FontId f, bool atStart) {
        // The first run is already open when the text begins with a font escape. Changing its font
        // in place avoids an empty entry in front of the text.
        if (atStart) {
            font = f;
            run->lineFont = uint8_t(f);
            return true;
        }
        const int number = run->lineNumber;
        // Closed without height because the visual line goes on. The new font is set only
        // afterwards, and the next run keeps the same line number.
        closeRun(false);
        if (!roomForEntry()) return false;
        font = f;
        openRun(false, number);
        open = true;
        return true;
    }
    bool character(uint8_t c, int16_t attr) {
        if (list.nextLine - list.theLines >= MAX_TEXT_CHARS) {
            layout.report(DS_ERR_TOO_MANY_CHARS, "TOO_MANY_CHARS", __LINE__);
            return false;
        }
        *list.nextLine++ = characterWord(c, attr);
        run->hx = int16_t(run->hx + queryCharCellWidthDC(c, font));
        ++run->charCount;
        ++lineChars;
        return true;
    }
    void finish() {
        if (open && lineChars > 0) closeRun(true);
        // A visual line cut short by an error after a font escape still has its height.
        if (list.lineCount > 0 && list.lines[list.lineCount - 1].vy == 0) {
            // A last line made of font escapes alone gets its height here as well. In "a\n"
            // followed by a font escape, the second entry was closed with 0 and no characters
            // follow to close the next one.
            list.lines[list.lineCount - 1].vy = cellHeight(font);
            list.dy = int16_t(list.dy + cellHeight(font));
        }
    }
};

void initLineList(DsLineList& list) {
    // theLines is not cleared; nextLine alone marks how much of it is in use.
    list.lineCount = list.dx = list.dy = 0;
    std::memset(list.lines, 0, sizeof list.lines);
    list.nextLine = list.theLines;
}

// The widest visual line.
int16_t widestLine(const DsLineList& list) {
    int widest = 0, width = 0;
    for (int i = 0; i < list.lineCount; ++i) {
        // Runs add up until a real new line starts: widths 30 and 20 on one line, then 40 on the
        // next, give 50.
        if (list.lines[i].realNewLine) width = 0;
        width += list.lines[i].hx;
        if (width > widest) widest = width;
    }
    return int16_t(widest);
}

bool isRightPoint(int p) { return p == RIGHT_BOTTOM || p == RIGHT_TOP || p == RIGHT_CENTER; }
bool isCentrePoint(int p) { return p == CENTER_BOTTOM || p == CENTER_TOP || p == CENTER_CENTER; }

// Each entry's place from the object's upper-left corner, each visual line
// aligned whole by the object's own anchor point.
void positionLines(DsLineList& list, const DsNode* node) {
    int16_t y = 0;
    for (int i = 0; i < list.lineCount;) {
        // Finds the end of the visual line first, since its total width must be known before its
        // first run can be placed.
        int end = i + 1, width = list.lines[i].hx;
        for (; end < list.lineCount && !list.lines[end].realNewLine; ++end) width += list.lines[end].hx;
        int x = 0;
        if (isRightPoint(node->point)) x = node->dx - width;
        else if (isCentrePoint(node->point)) x = (node->dx - width - 1) / 2;
        for (; i < end; ++i) {
            list.lines[i].ulc = {DcUnits(x), y};
            x += list.lines[i].hx;
            y = int16_t(y + list.lines[i].vy);
        }
    }
}

int textChars(const DsLineList& list) { return int(list.nextLine - list.theLines); }
int textChars(const DsWordList& list) { return int(list.nextWord - list.theWords); }

DsNode* liveText(Item tag) {
    DsNode* n = tagToPtr(tag);
    return isLive(n) && nodeClass(n) == TEXT_CLASS ? n : nullptr;
}

bool visible(const DsNode* n) { return (n->flags & (obDirectHide | obInheritHide)) == 0; }

// A hidden object gets its new segment all the same; only the redraw is left out.
void redrawVisible(const DsNode* n) {
    if (visible(n)) redrawIfImmediate();
}

// A text node under a window, copied from it, attached, no segment yet.
DsNode* newTextNode(DsNode* parent, AnchorPoint refPoint, AnchorPoint aPoint, FontId font) {
    DsNode* n = requestDsNode();
    if (n == nullptr) return nullptr;
    // Comes before the assignments below, which replace what was taken over from the parent. The
    // fixed-width flag is cleared because reDrawText chooses its layout by it.
    inheritFromParent(n, parent, TEXT_CLASS);
    n->dx = n->dy = 0;
    n->left = n->bottom = n->width = n->height = 0;
    n->sx = n->sy = 0;
    clearFlags(n, fixedTextWidth);
    n->point = aPoint;
    n->ref = refPoint;
    n->font = font;
    attachToParent(parent, n);
    return n;
}

void enhanceOne(DsNode* n, int16_t ec) {
    if (nodeClass(n) == TEXT_CLASS && n->adr != nullptr) setEnhanceText(n, EnhanceCommand(ec));
}

}  // namespace

// Bold fonts pair an odd number with the next even one, such as 3 with 4, and both must be
// installed.
bool hasBoldPartner(FontId font) { return font % 2 == 1 && isFontInstalled(font) && isFontInstalled(FontId(font + 1)); }

int getFontId(const char* text, FontId* font) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int n = 0;
    while (isDigit(s[n])) ++n;
    if (n == 0) return 0;
    *font = FontId(n == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0'));
    return n;
}

const DsLineList& buildLineList(FontId font, const char* text) {
    DisplayListLock lock("buildLineList");
    // Done before the early return, so a null or empty text or a missing font yields an empty list
    // of size 0 and not the previous layout.
    initLineList(lineList);
    if (text == nullptr || *text == 0 || !isFontInstalled(font)) return lineList;
    const Layout layout{"buildLineList", font, text, -1};
    LineBuilder b{lineList, layout, font};
    b.openRun(true, 1);
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    // Carried across line breaks and font escapes until another control sequence changes it.
    int16_t attr = 0;
    for (int i = 0; s[i] != 0;) {
        const uint8_t c = s[i];
        if (c == LF || c == CR) {
            // CR LF and LF CR are one break of two bytes; two equal characters are two breaks.
            i += (s[i + 1] == (c == LF ? CR : LF)) ? 2 : 1;
            if (!b.lineBreak(s[i] != 0)) break;
        } else if (c == '\\' && s[i + 1] == 'f' && isDigit(s[i + 2])) {
            FontId f = 0;
            const int at = i;
            i += 2 + getFontId(text + i + 2, &f);
            if (!b.fontEscape(f, at == 0)) break;
        } else if (c < 32) {
            i += controlSequence(s + i, attr, b.font, layout);
        } else {
            if (!b.character(c, attr)) break;
            ++i;
        }
    }
    // Must come before the width is taken, because the last run is not counted until it is closed.
    b.finish();
    lineList.dx = widestLine(lineList);
    return lineList;
}

DsWordList* buildWordList(FontId font, const char* text, char sepChar) {
    DisplayListLock lock("buildWordList");
    auto* list = static_cast<DsWordList*>(velloch_realloc(nullptr, sizeof(DsWordList)));
    if (list == nullptr) return nullptr;
    std::memset(list, 0, sizeof *list);
    list->nextWord = list->theWords;
    if (text == nullptr || *text == 0 || !isFontInstalled(font)) return list;
    list->dy = cellHeight(font);
    // The cast keeps a separator above 127 from turning negative, which report would take for a
    // line list.
    const Layout layout{"buildWordList", font, text, static_cast<uint8_t>(sepChar)};
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const auto sep = static_cast<uint8_t>(sepChar);
    int16_t attr = 0;
    DsWord* word = &list->words[0];
    word->wc = list->nextWord;
    auto close = [&] {
        list->dx = int16_t(list->dx + word->width);
        ++list->wordCount;
    };
    for (int i = 0; s[i] != 0;) {
        const uint8_t c = s[i];
        // Tested before the control characters, so that a control character such as a tab can
        // serve as the separator.
        if (c == sep) {
            // Empty words are kept between separators: "a;;b" split at ';' gives three words, the
            // middle one of width 0.
            close();
            ++i;
            if (list->wordCount == MAX_WORDS) {
                layout.report(DS_ERR_TOO_MANY_LINES, "TOO_MANY_LINES", __LINE__);
                // Returns at once because the last word is already closed. Going through the end
                // of the function could count it again, beyond MAX_WORDS.
                return list;
            }
            word = &list->words[list->wordCount];
            word->wc = list->nextWord;
        } else if (c < 32) {
            i += controlSequence(s + i, attr, font, layout);
        } else {
            if (textChars(*list) >= MAX_TEXT_CHARS) {
                layout.report(DS_ERR_TOO_MANY_CHARS, "TOO_MANY_CHARS", __LINE__);
                break;
            }
            *list->nextWord++ = characterWord(c, attr);
            word->width = int16_t(word->width + queryCharCellWidthDC(c, font));
            ++word->charCount;
            ++i;
        }
    }
    // A last word without characters is dropped, so a trailing separator adds nothing.
    if (word->charCount > 0) close();
    return list;
}

// Three entries with 40 characters need 17 + 21 + 40 = 78 words. An empty text still gets room for
// one entry, 24 in all.
SegSize textSegmentWords(int entries, int chars) { return SegSize(17 + 7 * (entries > 0 ? entries : 1) + chars); }

Item drawTextFont(DsWindow parentWindow, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint,
                  AnchorPoint aPoint, FontId font) {
    DisplayListLock lock("drawTextFont");
    DsNode* parent = tagToPtr(parentWindow);
    if (!isLiveWindow(parent)) return 0;
    DsNode* n = newTextNode(parent, refPoint, aPoint, font);
    if (n == nullptr) return 0;
    // positionLines writes the places into the shared record, hence the cast. The lock is held
    // from here until loadText_DLS has read it; buildLineList takes the same lock again inside.
    DsLineList& list = const_cast<DsLineList&>(buildLineList(font, text));
    n->dx = list.dx;
    n->dy = list.dy;
    storeUlc(x, y, parent, n, refPoint, aPoint);
    positionLines(list, n);
    if (allocateSeg(n, textSegmentWords(list.lineCount, textChars(list))) == nullptr) {
        // The node was attached before its segment existed, so it must leave the parent's list
        // before it is freed.
        detachFromParent(parent, n);
        freeDsNode(n);
        return 0;
    }
    loadText_DLS(n, list);
    redrawIfImmediate();
    return ptrToTag(n);
}

Item drawText(DsWindow parentWindow, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint, AnchorPoint aPoint) {
    DisplayListLock lock("drawText");
    const DsNode* parent = tagToPtr(parentWindow);
    if (!isLiveWindow(parent)) return 0;
    return drawTextFont(parentWindow, x, y, text, refPoint, aPoint, parent->font);
}

int16_t reDrawText(Item tag, const char* text) {
    DisplayListLock lock("reDrawText");
    DsNode* n = liveText(tag);
    if (n == nullptr) return 1;
    // Without a fixed width the object takes the size of the new layout, its anchor point being
    // the reference for the resize.
    if (!(n->flags & fixedTextWidth)) {
        DsLineList& list = const_cast<DsLineList&>(buildLineList(n->font, text));
        resizeAboutPoint(n, n->point, list.dx, list.dy);
        positionLines(list, n);
        if (allocateSeg(n, textSegmentWords(list.lineCount, textChars(list))) == nullptr) return 0;
        loadText_DLS(n, list);
        redrawVisible(n);
        return 0;
    }
    // Words are split at spaces and there is a single line: a line break in the text is skipped
    // and reported as a bad control character. The width stays as set; only the height comes from
    // the list.
    DsWordList* words = buildWordList(n->font, text, ' ');
    if (words == nullptr) return 0;
    resizeAboutPoint(n, n->point, n->dx, words->dy);
    if (allocateSeg(n, textSegmentWords(words->wordCount, textChars(*words))) != nullptr) {
        loadFixedTextWidth_DLS(n, *words);
        redrawVisible(n);
    }
    // Freed whether or not a segment was obtained, since the list belongs to this function.
    std::free(words);
    return 0;
}

int16_t reDrawFormatText(Item tag, const char* text, const TabSpecifier* tabs, int16_t tabCount, char sepChar) {
    DisplayListLock lock("reDrawFormatText");
    DsNode* n = liveText(tag);
    // Columns need a width fixed beforehand by setTextFixedWidth.
    if (n == nullptr || !(n->flags & fixedTextWidth)) return 1;
    DsWordList* words = buildWordList(n->font, text, sepChar);
    if (words == nullptr) return 0;
    // Writing the text also ends a direct hide. A hide inherited from above remains and still
    // holds back the redraw.
    clearFlags(n, obDirectHide);
    resizeAboutPoint(n, n->point, n->dx, words->dy);
    if (allocateSeg(n, textSegmentWords(words->wordCount, textChars(*words))) != nullptr) {
        loadFormatText_DLS(n, *words, tabs, tabCount);
        redrawVisible(n);
    }
    std::free(words);
    return 0;
}

DsStatus setTextFixedWidth(Item tag, DcUnits width) {
    DisplayListLock lock("setTextFixedWidth");
    DsNode* n = liveText(tag);
    if (n == nullptr) return 0;
    // The anchor's location must be read before the width changes; setUlc then works out the
    // corner from it, so that the object grows or shrinks about its anchor.
    const DcPoint at = getAnchorLocation(n, n->point);
    n->dx = width;
    setUlc(n, n->point, at);
    setFlags(n, fixedTextWidth);
    return 0;
}

DsStatus setTextAutoWidth(Item tag) {
    DisplayListLock lock("setTextAutoWidth");
    DsNode* n = liveText(tag);
    // The present width stays until the next reDrawText measures the text again.
    if (n != nullptr) clearFlags(n, fixedTextWidth);
    return 0;
}

DsStatus enhanceText(DsObject tag, EnhanceCommand ec) {
    DisplayListLock lock("enhanceText");
    DsNode* n = tagToPtr(tag);
    if (isLiveWindow(n)) {
        // The children can be of any class, so enhanceOne picks out the text nodes that have a
        // segment.
        if (n->child != nullptr) propagateProperty(n->child, ec, enhanceOne);
    } else if (liveText(tag) != nullptr) {
        setEnhanceText(n, ec);
    } else {
        return 0;
    }
    redrawIfImmediate();
    return 0;
}
