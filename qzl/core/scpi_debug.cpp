// SCPI traffic debug filter: recording wrappers around a connection's
// stream, the record of one command, and its layout as text lines.
#include "qzl/core/scpi_debug.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "qzl/core/scpi_status.h"

// Sits between a parser and its stream: the table built by installWrappers sends each stream call
// through a wrapper that calls the wrapped operation and, while recording, notes the traffic in
// two bounded text buffers. Codes that the parser takes straight from a lent run are caught up by
// recordTaken, so whatever reads or changes the command record calls that first. Once a command is
// complete, its text is masked where a header names a password, handed to the raw callback and
// then cleared. With a display configured, that callback is formatRecord's handler, which gathers
// records into lines until one arrives with pmt set and then passes them to the formatted
// callback. All of this state hangs on the Sdbg_Struct reached through the stream handle.
const Sdbg_OldModelBridge* sdbg_oldModelBridge = nullptr;

namespace {

// The cast relies on the STREAM being the first thing in its Sdbg_StreamHandle, so a stream
// pointer and its handle pointer are the same address.
Sdbg_Struct* infoOf(STREAM* s) { return reinterpret_cast<Sdbg_StreamHandle*>(s)->sdbgInfo; }
Sdbg_Struct* infoOf(Sdbg_Handle* dbg) { return sdbg_info(dbg); }

// ---- record buffers -------------------------------------------------------------------

void bufferInit(Sdbg_Buffer& b, char* text) {
    b.bufferStart = text;
    b.bufferCurrent = text;
    // bufferEnd is inclusive: it points at the last character that may be written, index
    // SDBG_BUFFER_SIZE - 2, and the terminator can then go to index SDBG_BUFFER_SIZE - 1.
    b.bufferEnd = text + SDBG_BUFFER_SIZE - 2;  // the last byte is kept for the terminator
    b.bufferState = SDBG_EMPTY;
    b.lastWidth = 0;
    text[0] = 0;
}

// In a full buffer bufferCurrent has been pulled back onto the last character instead of standing
// behind it, so the length has to come from bufferEnd plus one.
int bufferLength(const Sdbg_Buffer& b) {
    return b.bufferState == SDBG_FULL ? int(b.bufferEnd - b.bufferStart + 1) : int(b.bufferCurrent - b.bufferStart);
}

// Derives the state from bufferCurrent and must run after each move of it. A position beyond
// bufferEnd is clamped, which is why bufferLength treats the full state apart.
void bufferUpdateState(Sdbg_Buffer& b) {
    if (b.bufferCurrent <= b.bufferStart)
        b.bufferState = SDBG_EMPTY;
    else if (b.bufferCurrent > b.bufferEnd) {
        b.bufferCurrent = b.bufferEnd;
        b.bufferState = SDBG_FULL;
    } else
        b.bufferState = SDBG_FILLING;
}

void bufferTerminate(Sdbg_Buffer& b) { b.bufferStart[bufferLength(b)] = 0; }

// Text that does not fit is cut to the room left, and once the buffer is full later text is
// dropped. lastWidth remembers how many characters this append stored, so that bufferUnrecord can
// take exactly those back.
void bufferAppend(Sdbg_Buffer& b, const char* bytes, int n) {
    if (b.bufferState == SDBG_FULL) {
        b.lastWidth = -1;  // dropped: given back, it takes nothing with it
        return;
    }
    if (n <= 0) return;
    int room = int(b.bufferEnd - b.bufferCurrent + 1);
    if (n > room) n = room;
    std::memcpy(b.bufferCurrent, bytes, size_t(n));
    b.bufferCurrent += n;
    b.lastWidth = Qzl_Int8(n);
    bufferUpdateState(b);
}

// A two-character marker that only finds room for its "~" leaves a blank.
void bufferAppendMarker(Sdbg_Buffer& b, char letter) {
    if (b.bufferState == SDBG_FULL) {
        b.lastWidth = -1;
        return;
    }
    if (b.bufferCurrent == b.bufferEnd) {
        bufferAppend(b, " ", 1);
        return;
    }
    const char marker[2] = {'~', letter};
    bufferAppend(b, marker, 2);
}

// Formats into a small area first; snprintf returns the length it would have needed, so the count
// is limited to what the area really holds.
void bufferAppendText(Sdbg_Buffer& b, const char* format, int value) {
    char area[20];
    int n = std::snprintf(area, sizeof area, format, value);
    bufferAppend(b, area, n < int(sizeof area) ? n : int(sizeof area) - 1);
}

// Encodes one code as text: lexical events become "~" and a letter, a literal tilde becomes "~~",
// and other control bytes become four characters, for example 13 gives \x0D. Codes that stand for
// no input record nothing and set lastWidth to -1.
void bufferRecordChar(Sdbg_Buffer& b, int c) {
    switch (c) {
    case '~': bufferAppendMarker(b, '~'); return;
    case '\n': bufferAppendMarker(b, 'l'); return;
    case LEX_END: bufferAppendMarker(b, '^'); return;
    case LEX_NL_END: bufferAppendMarker(b, 'n'); return;
    case LEX_GET: bufferAppendMarker(b, 'g'); return;
    case LEX_DCAS: bufferAppendMarker(b, 'd'); return;
    case LEX_EOF: bufferAppendMarker(b, 'e'); return;
    case LEX_UNTERM:
    case LEX_INTERRUPT:
    case LEX_OVERFLOW:
        b.lastWidth = -1;  // given back, it takes nothing else with it
        return;
    default: break;
    }
    if (c < 32) {
        // A control byte is recorded as the \xHH an error text quotes it as.
        static const char hex[] = "0123456789ABCDEF";
        const char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 0x0F]};
        bufferAppend(b, escaped, 4);
        return;
    }
    // Codes above 255 that have no marker of their own do not fit a char and appear as "$".
    char ch = c > 255 ? '$' : char(c);
    bufferAppend(b, &ch, 1);
}

// Takes the last code's record back, also the one that filled the buffer:
// a code given back leaves no trace, wherever the buffer stands.
void bufferUnrecord(Sdbg_Buffer& b) {
    if (b.lastWidth < 0) {  // the code given back recorded nothing
        b.lastWidth = 0;
        return;
    }
    if (b.bufferState == SDBG_EMPTY) return;
    char* end = b.bufferStart + bufferLength(b);
    int width = b.lastWidth;
    // A width of 0 means the size of the last record is no longer known, as after a previous
    // take-back. It is then read from the text: two characters when a "~" stands second from the
    // end, otherwise one.
    if (width == 0) width = (end - b.bufferStart >= 2 && end[-2] == '~') ? 2 : 1;
    if (width > end - b.bufferStart) width = int(end - b.bufferStart);
    b.bufferCurrent = end - width;
    b.lastWidth = 0;
    bufferUpdateState(b);
}

// Starts a new record. secretGoesOn is deliberately outside this reset: a message carrying a
// password may run on into the next record, and maskSecret needs to know that.
void recordClear(Sdbg_SCPIData* d) {
    bufferInit(d->cmdBuffer, d->cmdText);
    bufferInit(d->respBuffer, d->respText);
    d->errPos = SDBG_NO_ERROR;
    d->hap = hap_OK;
    d->pmt = false;
}

// ---- password masking -------------------------------------------------------------------

bool keywordIs(const char* kw, int n, const char* shortForm, const char* longForm) {
    while (n > 0 && std::isdigit(static_cast<unsigned char>(kw[n - 1]))) --n;  // numeric suffix
    // The forms must be given in upper case, and the length must match exactly: "pass2" loses its
    // digit and equals PASS, while "PASSW" equals neither PASS nor PASSWORD.
    auto same = [&](const char* form) {
        if (int(std::strlen(form)) != n) return false;
        for (int i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(kw[i])) != form[i]) return false;
        return true;
    };
    return same(shortForm) || same(longForm);
}

bool headerChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '*' || c == '?' || c == '_';
}

// Where a password starts behind the header text[start, end): at `end` when
// the header names a password (its query form as well), inside its last
// keyword when the password was typed onto it ("PASSsecret"); -1 when the
// header names none.
int secretStart(const char* text, int start, int end) {
    int h = end;
    while (h > start && text[h - 1] == '?') --h;
    // The test runs on the header without its question marks, but the position returned lies
    // behind them, so the query form stays readable in the record.
    if (sdbg_isSecretHeader(text + start, h - start)) return end;
    int kw = h;
    while (kw > start && text[kw - 1] != ':') --kw;
    // Longer forms stand before their short ones, so "PASSWORDabc" is split behind PASSWORD and
    // not behind PASS. For "SYST:PASSsecret" the keyword starts at 5, PASS matches with n = 4, and
    // masking starts at 9.
    for (const char* form : {"PASSWORD", "PASS", "ACTIVATION", "ACT", "DEACTIVATION", "DEAC"}) {
        int n = int(std::strlen(form));
        if (h - kw <= n || !keywordIs(text + kw, n, form, form)) continue;
        // The shortened header is checked as a whole, because ACT and DEAC name a password only
        // behind a SEC or SECURE keyword.
        if (sdbg_isSecretHeader(text + start, kw + n - start)) return kw + n;
    }
    return -1;
}

// Masks a message's units from `from` on up to its end (a marker): a unit
// behind a password may name its header relative to it.  Returns where the
// message ends.
int maskToMessageEnd(char* text, int n, int from) {
    int i = from;
    for (; i < n; ++i) {
        if (text[i] == '~') {
            if (i + 1 < n && text[i + 1] == '~') {  // a recorded tilde
                // Both characters of the pair are overwritten, so the text keeps its length and
                // the recorded error position still fits.
                text[i] = text[i + 1] = '*';
                ++i;
                continue;
            }
            break;  // a message end or an event
        }
        text[i] = '*';
    }
    return i;
}

// Past the blanks before a header: spaces and recorded tabs.
int skipBlanks(const char* text, int n, int i) {
    for (;;) {
        if (i < n && text[i] == ' ')
            ++i;
        else if (i + 3 < n && std::strncmp(text + i, "\\x09", 4) == 0)
            i += 4;
        else
            return i;
    }
}

// Past the end of the unit that goes on at `i`: its ';' or the marker that
// ends its message; a ';' in a quoted string is no unit's end.
int unitEnd(const char* text, int n, int i) {
    char quote = 0;
    for (; i < n; ++i) {
        char c = text[i];
        if (c == '~') {  // a marker ends a message even inside a string
            // Steps over both characters of the marker, so the caller goes on at the first header
            // of the next message.
            if (i + 1 < n && text[i + 1] != '~') return i + 2;
            ++i;  // a recorded tilde
        } else if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return i + 1;
        }
    }
    return n;
}

// Whether a text may name a password at all: every header that carries one
// has PASS, ACT or DEAC in a keyword (any case).  Most records have none and
// are left alone at once.
bool mayNameSecret(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        const char c = char(std::toupper(static_cast<unsigned char>(*p)));
        if ((c == 'P' && strncasecmp(p, "PASS", 4) == 0) || (c == 'A' && strncasecmp(p, "ACT", 3) == 0) ||
            (c == 'D' && strncasecmp(p, "DEAC", 4) == 0))
            return true;
    }
    return false;
}

// The recorded command text, where a header carries a password, becomes
// asterisks from the password on to the end of its message, whatever
// separates it from the header (a blank, a tab, nothing).  `goesOn`: the
// text goes on a message behind a password (masked from its start); on
// return, whether the text ends inside such a message.
void maskSecret(char* text, Qzl_Boolean& goesOn) {
    // The quick way out is allowed only when no password message is pending; a continuation holds
    // no keyword and would otherwise go unmasked.
    if (!goesOn && !mayNameSecret(text)) return;
    int n = int(std::strlen(text));
    int i = goesOn ? maskToMessageEnd(text, n, 0) : 0;
    // The message stays open only if masking ran to the very end of the text. An empty text leaves
    // the flag set, since 0 equals n.
    goesOn = goesOn && i == n;
    while (i < n) {
        i = skipBlanks(text, n, i);
        int h = i;
        while (h < n && headerChar(text[h])) ++h;
        // With "SYST:PASS abc~n" the header spans 0 to 9, masking starts behind the blank at 10
        // and stops at the "~" at 13. The result is "SYST:PASS ***~n", and goesOn is false because
        // 13 is not 15.
        int at = h > i ? secretStart(text, i, h) : -1;
        if (at < 0) {
            i = unitEnd(text, n, h);
            continue;
        }
        i = maskToMessageEnd(text, n, skipBlanks(text, n, at));
        goesOn = i == n;
    }
}

// ---- the display -------------------------------------------------------------------------

char* line(Sdbg_DisplayData* d, int i) { return d->displayStrings + i * d->width; }

// An index of -1 means that the line has not been taken; curIdx counts the lines in use and is
// also the next free one.
void displayClear(Sdbg_DisplayData* d) {
    std::memset(d->displayStrings, 0, size_t(d->maxIdx) * size_t(d->width));
    d->cmdIdx = d->carIdx = d->rspIdx = -1;
    d->curIdx = 0;
    d->caretDrawn = false;
}

// Cuts the text where the line is full, and ignores a line index of -1, so callers may append to a
// line that was removed.
void lineAppend(Sdbg_DisplayData* d, int i, const char* text) {
    if (i < 0) return;
    char* l = line(d, i);
    size_t have = std::strlen(l);
    size_t room = size_t(d->width - 1) - have;
    size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(l + have, text, n);
    l[have + n] = 0;
}

// The next free line; once every line is taken the last one is reused.
int takeLine(Sdbg_DisplayData* d) {
    int i;
    if (d->curIdx >= d->maxIdx) {
        i = d->maxIdx - 1;
        d->curIdx = d->maxIdx;
    } else {
        i = d->curIdx++;
    }
    line(d, i)[0] = 0;
    return i;
}

// Moves the later lines up and keeps the saved indexes pointing at the same text. An index on the
// removed line itself becomes -1, except curIdx, which is a count and stays valid as it is.
void removeLine(Sdbg_DisplayData* d, int i) {
    if (i < 0 || i >= d->maxIdx) return;
    for (int k = i; k + 1 < d->maxIdx; ++k) std::memcpy(line(d, k), line(d, k + 1), size_t(d->width));
    line(d, d->maxIdx - 1)[0] = 0;
    for (Qzl_Int32* idx : {&d->cmdIdx, &d->carIdx, &d->rspIdx, &d->curIdx})
        if (*idx > i) --*idx;
        else if (*idx == i && idx != &d->curIdx) *idx = -1;
}

bool lineHasCaret(Sdbg_DisplayData* d, int i) { return i >= 0 && std::strchr(line(d, i), '^') != nullptr; }

// Pads the line up to the column and puts the caret there. The 2 allows for the "? " prefix, which
// is as wide as the "> " of the command line: column 3 puts the caret at index 5, under the fourth
// command character.
void drawCaret(Sdbg_DisplayData* d, int column) {
    if (d->carIdx < 0) return;
    char* l = line(d, d->carIdx);
    // A caret line stays empty until it is needed, so its prefix is written on first use.
    if (l[0] == 0) lineAppend(d, d->carIdx, "? ");
    while (int(std::strlen(l)) < column + 2 && int(std::strlen(l)) < d->width - 1) lineAppend(d, d->carIdx, " ");
    lineAppend(d, d->carIdx, "^");
    d->caretDrawn = true;
}

const char* translateMarker(char letter) {
    switch (letter) {
    case '^': return "<END>";
    case 'd': return "<DCAS>";
    case 'e': return "<EOF>";
    case 'g': return "<GET>";
    case 'l': return "<NL>";
    case 'n': return "<NL+END>";
    case '~': return "~";
    default: return "";
    }
}

// Appends the encoded text with its markers translated.
void appendTranslated(Sdbg_DisplayData* d, int i, const char* text) {
    char one[2] = {0, 0};
    for (const char* p = text; *p; ++p) {
        if (*p == '~' && p[1] != 0) {
            lineAppend(d, i, translateMarker(*++p));
            continue;
        }
        one[0] = *p;
        lineAppend(d, i, one);
    }
}

// Gives the column the next appended character will take, not counting the "> " prefix, so it has
// to be asked before that character is appended.
int columnOf(Sdbg_DisplayData* d) {
    int n = int(std::strlen(line(d, d->cmdIdx))) - 2;
    return n < 0 ? 0 : n;
}

// Adds one record to the display. Several records may share the command, caret and response lines;
// only a record with pmt set sends the lines out and clears them. A DCAS or GET event closes the
// current command line and opens a new one below it.
void formatRecord(Sdbg_Struct* info, const Sdbg_SCPIData* rec) {
    Sdbg_DisplayData* d = info->displayData;
    if (d->cmdIdx < 0 || line(d, d->cmdIdx)[0] == 0) {
        d->cmdIdx = takeLine(d);
        lineAppend(d, d->cmdIdx, "> ");
        d->carIdx = takeLine(d);
        d->rspIdx = takeLine(d);
        lineAppend(d, d->rspIdx, "< ");
    }

    const char* text = rec->cmdText;
    int errPos = rec->errPos;
    int errColumn = -1;
    char one[2] = {0, 0};
    for (int pos = 0; text[pos] != 0; ++pos) {
        // A marker takes two positions in the record but is handled in one turn, so an error on
        // either of them counts. In "A~n" an errPos of 2 is found at pos 1.
        bool errorHere = errPos >= pos && errPos <= pos + (text[pos] == '~' && text[pos + 1] ? 1 : 0);
        if (text[pos] == '~' && text[pos + 1] != 0) {
            char letter = text[++pos];
            if (letter == 'd' || letter == 'g') {
                // The pending caret must be drawn before carIdx moves on to the lines behind the
                // event, or it would end up under the wrong command.
                if (errColumn >= 0 && !d->caretDrawn) drawCaret(d, errColumn);
                int ev = takeLine(d);
                lineAppend(d, ev, "! ");
                lineAppend(d, ev, translateMarker(letter));
                // A caret line without a caret is dropped from the layout. This shifts the event
                // line up as well, which does no harm because ev is not used again.
                if (!lineHasCaret(d, d->carIdx)) removeLine(d, d->carIdx);
                d->carIdx = takeLine(d);
                // The extra line exists only to carry a caret under the event itself; without an
                // error there it is given back at once.
                if (errorHere) drawCaret(d, 0);
                else removeLine(d, d->carIdx);
                d->cmdIdx = takeLine(d);
                lineAppend(d, d->cmdIdx, "> ");
                d->carIdx = takeLine(d);
                continue;
            }
            if (errorHere) errColumn = columnOf(d);
            lineAppend(d, d->cmdIdx, translateMarker(letter));
            continue;
        }
        if (errorHere) errColumn = columnOf(d);
        one[0] = text[pos];
        lineAppend(d, d->cmdIdx, one);
    }

    if (line(d, d->carIdx)[0] == 0) lineAppend(d, d->carIdx, "? ");
    // When the error position was not met in the text, the caret goes behind the last character of
    // the command.
    if (errPos != SDBG_NO_ERROR && !d->caretDrawn) drawCaret(d, errColumn < 0 ? columnOf(d) : errColumn);
    if (errPos != SDBG_NO_ERROR && (d->curIdx == d->carIdx + 1 || d->curIdx == d->carIdx + 2) &&
        d->curIdx < d->maxIdx) {
        int e = takeLine(d);
        char area[24];
        // With a reporter registered the line shows its converted number and text; without one,
        // the bare value of the happening.
        if (info->scpiHR != nullptr) {
            std::snprintf(area, sizeof area, "? %d, ", int(info->scpiHR->convertHap(info->scpiHR, rec->hap)));
            lineAppend(d, e, area);
            const char* t = info->scpiHR->getHapErrorText(info->scpiHR, rec->hap);
            lineAppend(d, e, t != nullptr ? t : "");
        } else {
            std::snprintf(area, sizeof area, "? %d", int(rec->hap));
            lineAppend(d, e, area);
        }
    }
    if (rec->respText[0] != 0) appendTranslated(d, d->rspIdx, rec->respText);

    if (rec->pmt && d->curIdx > 0) {
        // Lines that say nothing are left out of the output: a caret line without a caret, and a
        // response line holding only its prefix.
        if (!lineHasCaret(d, d->carIdx)) removeLine(d, d->carIdx);
        if (d->rspIdx >= 0 && std::strcmp(line(d, d->rspIdx), "< ") == 0) removeLine(d, d->rspIdx);
        const char* lines[64];
        int count = d->curIdx < 64 ? d->curIdx : 64;
        for (int i = 0; i < count; ++i) lines[i] = line(d, i);
        // The pointers lead into the display's own block, which is cleared right after the call,
        // so a receiver has to copy what it wants to keep.
        info->formattedSCPIData(lines, count, info->formattedParm);
        displayClear(d);
    } else {
        // The lines stay open for the next record, which may need to draw a caret of its own.
        d->caretDrawn = false;
    }
}

void rawDisplayHandler(Sdbg_StreamHandle* f, const Sdbg_SCPIData* rec, void*) {
    if (f->sdbgInfo->displayData != nullptr) formatRecord(f->sdbgInfo, rec);
}

void emptyRaw(Sdbg_StreamHandle*, const Sdbg_SCPIData*, void*) {}
void emptyFormatted(const char* const*, Qzl_Int32, void*) {}

// ---- recording wrappers ----------------------------------------------------------------

bool recording(Sdbg_Struct* info) { return info->state != SDBG_STATE_OFF; }

LEX_CHAR recordGetChar(Sdbg_Struct* info, LEX_CHAR c) {
    if (!recording(info)) return c;
    Sdbg_SCPIData* d = info->scpiData;
    // A count other than -1 means that a block entry is still open. The first ordinary code behind
    // it completes the text, so reads of 100 and 28 bytes appear together as "<block, len = 128
    // >".
    if (info->getBlockCount != -1) {
        bufferAppendText(d->cmdBuffer, "%d >", info->getBlockCount);
        info->getBlockCount = -1;
    }
    bufferRecordChar(d->cmdBuffer, c);
    return c;
}

LEX_CHAR wrappedGetChar(STREAM* s, Sdbg_Struct* info);

// The codes the reader took from the lent run since the record last looked,
// recorded now in the order it took them (a code it gave back, by moving
// the run's position back, leaves the record again).  Called first by every
// filter call of the reader, before the wrapped stream may lend anew.
void recordTaken(Sdbg_Struct* info) {
    const STREAMRun* run = info->lentRun;
    if (run == nullptr) return;
    const LEX_CHAR* upTo = run->next;
    const LEX_CHAR* from = info->recordedUpTo;
    // The position is moved on even when nothing is recorded, so codes taken in the meantime are
    // not recorded later.
    info->recordedUpTo = upTo;
    if (!recording(info)) return;
    // At most one of the two loops runs: codes taken lie between the old position and the new one,
    // codes given back the other way round.
    for (; from < upTo; ++from) recordGetChar(info, *from);
    for (; upTo < from; --from) bufferUnrecord(info->scpiData->cmdBuffer);
}

// After a read of the wrapped stream: its run starts where that read left it.
void followRun(Sdbg_Struct* info) {
    // The wrapper records the code it read by itself. Without this step recordTaken would see the
    // run's position moved and record the same code again.
    if (info->lentRun != nullptr) info->recordedUpTo = info->lentRun->next;
}

LEX_CHAR sdbgGetChar(STREAM* s) {
    Sdbg_Struct* info = infoOf(s);
    recordTaken(info);
    LEX_CHAR c = wrappedGetChar(s, info);
    followRun(info);
    return c;
}

// Reads one code from where it currently comes from. While the bridge names this stream, the code
// may come from its string stream; those codes are returned without being recorded.
LEX_CHAR wrappedGetChar(STREAM* s, Sdbg_Struct* info) {
    STREAM* w = info->stream;
    const Sdbg_OldModelBridge* bridge = sdbg_oldModelBridge;
    if (bridge != nullptr && bridge->scpiDebugGpib != nullptr && *bridge->scpiDebugGpib == s) {
        bool translating = bridge->FNotScpiString != nullptr && *bridge->FNotScpiString;
        bool parseDone = bridge->stat_65xParseComplete != nullptr && *bridge->stat_65xParseComplete == 2 &&
                         (bridge->stat_65xInit == nullptr || !*bridge->stat_65xInit);
        STREAM* str = bridge->stringStream;
        if (parseDone && str != nullptr) {
            // This read only moves the wrapped stream on; its code is dropped and the caller gets
            // the first one of the string stream instead.
            info->origVectors->getChar(w);
            if (bridge->connTypeBak != nullptr) *bridge->connTypeBak = 0;
            *bridge->stat_65xParseComplete = 0;
            return str->vectors->getChar(str);
        }
        if (translating && str != nullptr) return str->vectors->getChar(str);
        LEX_CHAR c = info->origVectors->getChar(w);
        if (bridge->connTypeBak != nullptr) *bridge->connTypeBak = 0;
        return recordGetChar(info, c);
    }
    return recordGetChar(info, info->origVectors->getChar(w));
}

void sdbgUngetChar(STREAM* s) {
    Sdbg_Struct* info = infoOf(s);
    recordTaken(info);
    const Sdbg_OldModelBridge* bridge = sdbg_oldModelBridge;
    if (bridge != nullptr && bridge->scpiDebugGpib != nullptr && *bridge->scpiDebugGpib == s &&
        bridge->FNotScpiString != nullptr && *bridge->FNotScpiString && bridge->stringStream != nullptr) {
        // Codes from the string stream never entered the record, so giving one back must leave the
        // record alone.
        bridge->stringStream->vectors->ungetChar(bridge->stringStream);
        return;
    }
    info->origVectors->ungetChar(info->stream);
    followRun(info);
    if (recording(info)) bufferUnrecord(info->scpiData->cmdBuffer);
}

Qzl_Int32 sdbgGetBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
    Sdbg_Struct* info = infoOf(s);
    recordTaken(info);
    Qzl_Int32 n = info->origVectors->getBlock(info->stream, buffer, count);
    followRun(info);
    if (recording(info)) {
        // Only the length of a block is recorded, not its bytes. The opening text is written once,
        // and further reads just add to the count until recordGetChar closes it.
        if (info->getBlockCount == -1) {
            bufferAppend(info->scpiData->cmdBuffer, "<block, len = ", 14);
            info->getBlockCount = 0;
        }
        if (n > 0) info->getBlockCount = Qzl_Int16(info->getBlockCount + n);
    }
    return n;
}

void sdbgPutChar(STREAM* s, Qzl_UInt16 word) {
    Sdbg_Struct* info = infoOf(s);
    info->origVectors->putChar(info->stream, word);
    if (recording(info)) bufferRecordChar(info->scpiData->respBuffer, word);
}

void sdbgPutBlock(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count) {
    Sdbg_Struct* info = infoOf(s);
    info->origVectors->putBlock(info->stream, buffer, count);
    if (recording(info)) bufferAppend(info->scpiData->respBuffer, reinterpret_cast<const char*>(buffer), count);
}

void sdbgPutBlockUnbuff(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count) {
    Sdbg_Struct* info = infoOf(s);
    info->origVectors->putBlockUnbuff(info->stream, buffer, count);
    if (recording(info)) bufferAppend(info->scpiData->respBuffer, reinterpret_cast<const char*>(buffer), count);
}

// Plain pass-through operations.
STREAM* sdbgOpen(STREAM* s) { return infoOf(s)->origVectors->open ? infoOf(s)->origVectors->open(infoOf(s)->stream) : s; }
void sdbgPutCall(STREAM* s, void (*fn)(void*), void* p) { infoOf(s)->origVectors->putCall(infoOf(s)->stream, fn, p); }
void sdbgPutWait(STREAM* s) { infoOf(s)->origVectors->putWait(infoOf(s)->stream); }
Drvr_IoWord sdbgControl(STREAM* s, Drvr_IoWord* io) { return infoOf(s)->origVectors->control(infoOf(s)->stream, io); }
Drvr_IoWord sdbgStatus(STREAM* s, Drvr_IoWord* io) { return infoOf(s)->origVectors->status(infoOf(s)->stream, io); }
void sdbgSpollSet(STREAM* s, Qzl_UInt8 b) { infoOf(s)->origVectors->spollSet(infoOf(s)->stream, b); }
void sdbgSpollClear(STREAM* s, Qzl_UInt8 b) { infoOf(s)->origVectors->spollClear(infoOf(s)->stream, Qzl_UInt8(b & 0xFF)); }
Qzl_UInt8 sdbgSpollRead(STREAM* s) { return infoOf(s)->origVectors->spollRead(infoOf(s)->stream); }
void sdbgSpollEnSet(STREAM* s, Qzl_UInt8 b) { infoOf(s)->origVectors->spollEnSet(infoOf(s)->stream, b); }
Qzl_UInt8 sdbgSpollEnRead(STREAM* s) { return infoOf(s)->origVectors->spollEnRead(infoOf(s)->stream); }
void sdbgStreamClose(STREAM* s);

// The wrapped stream's run, while the old-model bridge does not read for
// this stream.  A recording filter follows what the reader takes from it
// (recordTaken), so that a code read in line costs no call and is recorded
// all the same; a filter that records nothing lets it go.  The parse loop
// asks again at each message unit, so a recording switched on between units
// sees every code of the next one.
STREAMRun* sdbgLendRun(STREAM* s) {
    Sdbg_Struct* info = infoOf(s);
    recordTaken(info);
    // Cleared before the tests below, so that a bridged or non-recording stream leaves no old run
    // for recordTaken to follow.
    info->lentRun = nullptr;
    const Sdbg_OldModelBridge* bridge = sdbg_oldModelBridge;
    bool bridged = bridge != nullptr && bridge->scpiDebugGpib != nullptr && *bridge->scpiDebugGpib == s;
    if (bridged) return nullptr;
    STREAMRun* run = info->origVectors->lendRun(info->stream);
    if (run != nullptr && recording(info)) {
        info->lentRun = run;
        info->recordedUpTo = run->next;
    }
    return run;
}

// The filter's table: recording wrappers where the wrapped stream has the
// operation, nothing where it has none.
void installWrappers(Sdbg_Struct* info) {
    const STREAMVectors* o = info->origVectors;
    STREAMVectors& v = info->vectors;
    v.open = sdbgOpen;
    v.close = sdbgStreamClose;
    v.getChar = o->getChar ? sdbgGetChar : nullptr;
    v.ungetChar = o->ungetChar ? sdbgUngetChar : nullptr;
    v.getBlock = o->getBlock ? sdbgGetBlock : nullptr;
    v.putChar = o->putChar ? sdbgPutChar : nullptr;
    v.putBlock = o->putBlock ? sdbgPutBlock : nullptr;
    v.putBlockUnbuff = o->putBlockUnbuff ? sdbgPutBlockUnbuff : nullptr;
    v.putCall = o->putCall ? sdbgPutCall : nullptr;
    v.putWait = o->putWait ? sdbgPutWait : nullptr;
    v.control = o->control ? sdbgControl : nullptr;
    v.status = o->status ? sdbgStatus : nullptr;
    v.spollSet = o->spollSet ? sdbgSpollSet : nullptr;
    v.spollClear = o->spollClear ? sdbgSpollClear : nullptr;
    v.spollRead = o->spollRead ? sdbgSpollRead : nullptr;
    v.spollEnSet = o->spollEnSet ? sdbgSpollEnSet : nullptr;
    v.spollEnRead = o->spollEnRead ? sdbgSpollEnRead : nullptr;
    v.lendRun = o->lendRun ? sdbgLendRun : nullptr;
    STREAM* s = &info->handle->stream;
    s->vectors = &info->vectors;
    // The stream keeps its own copy of the getChar pointer besides the table, so both have to be
    // changed together, here and in sdbgSwitchOnOff and sdbgClose.
    s->getChar = info->vectors.getChar;
}

// ---- operations --------------------------------------------------------------------------

void sdbgErrorFound(Sdbg_Handle* dbg, Qzl_Happening hap) {
    Sdbg_Struct* info = infoOf(dbg);
    recordTaken(info);
    Sdbg_SCPIData* d = info->scpiData;
    // Only the first error of a record is kept; later ones are ignored until recordClear.
    if (!recording(info) || d->errPos != SDBG_NO_ERROR) return;
    d->hap = hap;
    // An error needs a character to point at, so an empty record gets a blank and the error stands
    // at position 0. Otherwise it is the last character recorded: 3 after "*IDX".
    if (d->cmdBuffer.bufferState == SDBG_EMPTY) bufferAppend(d->cmdBuffer, " ", 1);
    d->errPos = bufferLength(d->cmdBuffer) - 1;
}

Qzl_Boolean sdbgGetCurrentCommand(Sdbg_Handle* dbg, char* buffer, Qzl_UInt32 size) {
    if (buffer == nullptr || size == 0) return false;
    buffer[0] = 0;
    Sdbg_Struct* info = infoOf(dbg);
    recordTaken(info);
    if (!recording(info)) return false;
    Sdbg_SCPIData* d = info->scpiData;
    bufferTerminate(d->cmdBuffer);
    char text[SDBG_BUFFER_SIZE];
    // Masking is done on a copy, and with a copy of the flag, because the command is still being
    // read: its record may grow or shrink, and secretGoesOn may only advance when the command
    // completes.
    std::memcpy(text, d->cmdText, sizeof text);
    Qzl_Boolean goesOn = d->secretGoesOn;
    maskSecret(text, goesOn);
    Qzl_UInt32 n = 0;
    auto put = [&](const char* t) {
        // Stops one short of size, so the terminator always has room; longer text is cut.
        for (; *t && n + 1 < size; ++t) buffer[n++] = *t;
    };
    char one[2] = {0, 0};
    for (int pos = 0; text[pos] != 0; ++pos) {
        int at = pos;
        if (text[pos] == '~' && text[pos + 1] != 0)
            put(translateMarker(text[++pos]));
        else {
            one[0] = text[pos];
            put(one);
        }
        // Masking replaces characters one for one, so errPos still points at the same place.
        // "*IDX" with an error at 3 comes out as "*IDX<Err>".
        if (d->errPos >= at && d->errPos <= pos) put("<Err>");
    }
    buffer[n] = 0;
    return true;
}

void sdbgCommandComplete(Sdbg_Handle* dbg, Qzl_Boolean pmt) {
    Sdbg_Struct* info = infoOf(dbg);
    recordTaken(info);
    Sdbg_SCPIData* d = info->scpiData;
    // Nothing is reported for an empty command record, and a response already recorded then stays
    // until a later command completes.
    if (!recording(info) || d->cmdBuffer.bufferState == SDBG_EMPTY) return;
    bufferTerminate(d->cmdBuffer);
    // Runs before the callback, so receivers get the masked text, and also in the SCPI-only state,
    // so that secretGoesOn follows every completed record.
    maskSecret(d->cmdText, d->secretGoesOn);
    if (info->state != SDBG_STATE_SCPI_ONLY) {
        d->pmt = pmt;
        bufferTerminate(d->respBuffer);
        // The record belongs to the filter and is cleared right after the call; a receiver has to
        // copy what it needs.
        info->rawSCPIData(info->handle, d, info->rawParm);
    }
    recordClear(d);
}

void sdbgSwitchOnOff(Sdbg_Handle* dbg, Sdbg_State state) {
    Sdbg_Struct* info = infoOf(dbg);
    if (state == info->state) return;
    // What the reader takes from now on is recorded from the run it asks for next.
    info->lentRun = nullptr;
    switch (state) {
    case SDBG_STATE_OFF:
        // Only a reused handle can take the driver's functions directly, since it is the stream
        // they expect. A separate handle keeps its wrappers, which pass the wrapped stream on and
        // merely stop recording.
        if (info->reused) {
            // the driver's own table again; only the filter's close stays
            info->vectors = *info->origVectors;
            info->vectors.close = sdbgStreamClose;
            info->handle->stream.getChar = info->vectors.getChar;
        }
        break;
    case SDBG_STATE_SCPI_ONLY:
        if (info->state == SDBG_STATE_OFF) {
            installWrappers(info);
            recordClear(info->scpiData);
            info->getBlockCount = -1;
        }
        break;
    case SDBG_STATE_ON:
        // Coming from the SCPI-only state the wrappers are already in place and a command may be
        // half recorded, so its record is kept; coming from off, everything starts anew.
        if (info->state != SDBG_STATE_SCPI_ONLY) {
            installWrappers(info);
            recordClear(info->scpiData);
            info->getBlockCount = -1;
        }
        if (info->displayData != nullptr) displayClear(info->displayData);
        break;
    default: return;
    }
    info->state = state;
}

// The memory manager is a parameter because info, which also holds it, is freed here. separate is
// null when the handle belongs to the driver.
void freeFilter(MemoryHandle mem, Sdbg_Struct* info, Sdbg_StreamHandle* separate) {
    if (info->displayData != nullptr) {
        mem->free(mem, info->displayData->displayStrings);
        mem->free(mem, info->displayData);
    }
    if (info->scpiData != nullptr) mem->free(mem, info->scpiData);
    mem->free(mem, info);
    if (separate != nullptr) mem->free(mem, separate);
}

void sdbgClose(Sdbg_Handle* dbg) {
    Sdbg_Struct* info = infoOf(dbg);
    // Handle and memory manager are fetched first, since info is gone after freeFilter.
    Sdbg_StreamHandle* h = info->handle;
    MemoryHandle mem = info->memMgrHandle;
    if (info->reused) {
        // A driver's handle outlives the filter, so it gets back its own table and getChar before
        // the table inside info is freed.
        h->stream.vectors = info->origVectors;
        h->stream.getChar = info->origVectors->getChar;
        h->sdbgInfo = nullptr;
        freeFilter(mem, info, nullptr);
    } else {
        freeFilter(mem, info, h);
    }
}

void sdbgStreamClose(STREAM* s) { sdbgClose(sdbg_debugger(reinterpret_cast<Sdbg_StreamHandle*>(s))); }

// Names are matched exactly, and a callback that assignTo turns down leaves the registered one in
// place. A null function is replaced by the empty one.
Qzl_Happening sdbgRegisterFunction(Sdbg_Handle* dbg, const char* name, const Qzl_Callback& function, void* parm) {
    if (dbg == nullptr || name == nullptr) return hap_fail;
    Sdbg_Struct* info = infoOf(dbg);
    if (std::strcmp(name, "RawSCPIData") == 0) {
        Sdbg_RawSCPIData raw = nullptr;
        if (!function.assignTo(raw)) return hap_fail;
        // This also replaces the display handler sdbg_open installed. formatRecord is called from
        // nowhere else, so no formatted lines are produced after that.
        info->rawSCPIData = raw != nullptr ? raw : emptyRaw;
        info->rawParm = parm;
        return hap_OK;
    }
    if (std::strcmp(name, "FormattedSCPIData") == 0) {
        Sdbg_FormattedSCPIData formatted = nullptr;
        if (!function.assignTo(formatted)) return hap_fail;
        info->formattedSCPIData = formatted != nullptr ? formatted : emptyFormatted;
        info->formattedParm = parm;
        return hap_OK;
    }
    return hap_fail;
}

Qzl_Callback sdbgGetFunction(Sdbg_Handle* dbg, const char* name, void** parm) {
    Sdbg_Struct* info = infoOf(dbg);
    Qzl_Callback f;
    void* p = nullptr;
    if (name != nullptr && std::strcmp(name, "RawSCPIData") == 0) {
        // The empty function is reported as not set, and *parm then becomes null, so a caller does
        // not see the internal placeholder.
        if (info->rawSCPIData != emptyRaw) f = info->rawSCPIData;
        p = info->rawParm;
    } else if (name != nullptr && std::strcmp(name, "FormattedSCPIData") == 0) {
        if (info->formattedSCPIData != emptyFormatted) f = info->formattedSCPIData;
        p = info->formattedParm;
    }
    if (parm != nullptr) *parm = f.isSet() ? p : nullptr;
    return f;
}

Qzl_Happening sdbgRegisterHandle(Sdbg_Handle* dbg, const char* name, void* handle) {
    if (dbg == nullptr || name == nullptr || std::strcmp(name, "hapreporter") != 0) return hap_fail;
    // The filter keeps just the pointer and does not free it; null makes formatRecord print bare
    // numbers again.
    infoOf(dbg)->scpiHR = static_cast<HrScpiHandle*>(handle);
    return hap_OK;
}

void* sdbgGetHandle(Sdbg_Handle* dbg, const char* name) {
    if (dbg == nullptr || name == nullptr || std::strcmp(name, "hapreporter") != 0) return nullptr;
    return infoOf(dbg)->scpiHR;
}

// Start values that sdbg_open copies into each new filter. The list is positional and must follow
// the field order of Sdbg_Struct. It starts in the on state, with no block open (-1) and the empty
// callbacks.
const Sdbg_Struct rom_sdbg_struct = {
    sdbgErrorFound, sdbgGetCurrentCommand, sdbgCommandComplete, sdbgSwitchOnOff, sdbgClose, sdbgGetFunction,
    sdbgGetHandle, sdbgRegisterFunction, sdbgRegisterHandle,
    nullptr, nullptr, nullptr, -1, nullptr, SDBG_STATE_ON, nullptr, nullptr, emptyRaw, nullptr, emptyFormatted,
    nullptr, nullptr, false, {}, nullptr, nullptr,
};

}  // namespace

// Splits the header at its colons and compares keyword by keyword. PASS counts at any place, ACT
// and DEAC only directly behind SEC: "SYST:SEC:ACT" is secret, "ACT" alone is not. A trailing
// question mark has to be removed by the caller, as secretStart does.
Qzl_Boolean sdbg_isSecretHeader(const char* header, int length) {
    if (header == nullptr) return false;
    // keywords of the header, without a leading colon
    const char* kw[8];
    int kwLen[8];
    int n = 0;
    int i = 0;
    while (i < length && header[i] == ':') ++i;
    while (i < length && n < 8) {
        int start = i;
        while (i < length && header[i] != ':') ++i;
        kw[n] = header + start;
        kwLen[n] = i - start;
        ++n;
        ++i;
    }
    for (int k = 0; k < n; ++k) {
        if (keywordIs(kw[k], kwLen[k], "PASS", "PASSWORD")) return true;  // boot/FTP and web passwords
        if (keywordIs(kw[k], kwLen[k], "SEC", "SECURE") && k + 1 < n &&
            (keywordIs(kw[k + 1], kwLen[k + 1], "ACT", "ACTIVATION") ||
             keywordIs(kw[k + 1], kwLen[k + 1], "DEAC", "DEACTIVATION")))
            return true;  // secure-blank passwords
    }
    return false;
}

// Puts a filter on the stream, either in a handle of its own or in the driver's. Every allocation
// comes before the stream is touched, so a failed open returns null and leaves the stream as it
// was.
Sdbg_StreamHandle* sdbg_open(MemoryHandle mem, STREAM* stream, Sdbg_OpenAction action, Qzl_Int32 maxWidth,
                             Qzl_Int32 maxLines) {
    if (mem == nullptr || stream == nullptr || stream->vectors == nullptr) return nullptr;
    Sdbg_StreamHandle* separate = nullptr;
    Sdbg_StreamHandle* h;
    if (action == SDBG_CREATE_NEW_HANDLE) {
        separate = static_cast<Sdbg_StreamHandle*>(mem->calloc(mem, 1, sizeof(Sdbg_StreamHandle)));
        if (separate == nullptr) return nullptr;
        h = separate;
    } else {
        h = reinterpret_cast<Sdbg_StreamHandle*>(stream);  // a driver handle: its sdbgInfo word
    }
    auto* info = static_cast<Sdbg_Struct*>(mem->malloc(mem, sizeof(Sdbg_Struct)));
    if (info == nullptr) {
        if (separate != nullptr) mem->free(mem, separate);
        return nullptr;
    }
    *info = rom_sdbg_struct;
    info->memMgrHandle = mem;
    info->stream = stream;
    // Saved before installWrappers replaces the table pointer of a reused handle; the wrappers
    // call through it, and sdbgClose puts it back.
    info->origVectors = stream->vectors;
    info->handle = h;
    info->reused = action != SDBG_CREATE_NEW_HANDLE;
    info->scpiData = static_cast<Sdbg_SCPIData*>(mem->calloc(mem, 1, sizeof(Sdbg_SCPIData)));
    if (info->scpiData == nullptr) {
        freeFilter(mem, info, separate);
        return nullptr;
    }
    // Without a positive width and line count there is no display, and the raw callback stays
    // empty until one is registered.
    if (maxWidth > 0 && maxLines > 0) {
        info->displayData = static_cast<Sdbg_DisplayData*>(mem->calloc(mem, 1, sizeof(Sdbg_DisplayData)));
        char* strings = info->displayData == nullptr
                            ? nullptr
                            : static_cast<char*>(mem->calloc(mem, size_t(maxLines), size_t(maxWidth)));
        if (strings == nullptr) {
            freeFilter(mem, info, separate);
            return nullptr;
        }
        info->displayData->displayStrings = strings;
        info->displayData->maxIdx = maxLines;
        info->displayData->width = maxWidth;
        displayClear(info->displayData);
        info->rawSCPIData = rawDisplayHandler;
    }
    recordClear(info->scpiData);
    // Must be set before the wrappers go in, since each of them finds its filter through this
    // pointer.
    h->sdbgInfo = info;
    installWrappers(info);
    return h;
}
