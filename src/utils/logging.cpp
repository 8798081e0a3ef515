// Levelled printing, the line builder and the task colours.
#include "src/utils/logging.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/iolib.h"
#include "platform/kernel.h"

// Text from the printing calls ends up in LoggingPrintf, which gathers it in the current buffer of
// lineRing until a line feed completes the line, then queues the buffer's address with logMsg.
// lineLock protects the ring and the note of which task printed last. The colour table tCol
// supplies the escape sequence that opens a line, and FixLogColours has to run after a change of
// log device because bold depends on it. miprintf bypasses all this and writes straight to a
// descriptor.
int32_t v1printfLogThresholdLevel = logLevelFault;

namespace {
constexpr int STD_OUT = 1;
}

// ---- levelled printing ------------------------------------------------------------

Qzl_Happening vantor1_printf(int level, const char* format, ...) {
    // Lower levels are more severe. With the threshold at 0 (logLevelOFF) a message of level 0
    // still prints.
    if (level > v1printfLogThresholdLevel) return hap_OK;
    va_list args;
    va_start(args, format);
    int result = LoggingPrintf(0, format, args);
    va_end(args);
    // A line that was cut also yields the error, although its shortened text is logged.
    return result == -1 ? errLoggingOpFailed : hap_OK;
}

Qzl_Happening SetV1PrintfLogThresholdLevel(int32_t level) {
    v1printfLogThresholdLevel = level;
    return hap_OK;
}

int32_t GetV1PrintfLogThresholdLevel() { return v1printfLogThresholdLevel; }

Qzl_Happening SetLogFd(int fd) {
    // Descriptor 0 is refused along with negative ones. LogCtrl is not told of the change, so its
    // idea of the active device stays as it was.
    if (fd <= 0) return errLoggingBadFd;
    logFdSet(fd);
    return hap_OK;
}

int timestampStr(char* text) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The time of day is in UTC. For example, 90061 seconds leave 3661, printed as 01:01:01. The
    // caller's buffer needs 13 bytes: 12 characters and the terminator.
    long secondsOfDay = static_cast<long>(now.tv_sec % 86400);
    std::sprintf(text, "%02ld:%02ld:%02ld.%03ld", secondsOfDay / 3600, secondsOfDay / 60 % 60,
                 secondsOfDay % 60, now.tv_nsec / 1000000);
    return 0;
}

namespace {
// One write to a descriptor that may be a socket whose peer has gone: no SIGPIPE.
ssize_t writeOut(int fd, const char* text, size_t length) {
    KernelBlockingScope hostIo;
    ssize_t n = ::send(fd, text, length, MSG_NOSIGNAL);
    // send works only on sockets; for a console or file it fails with ENOTSOCK and write takes
    // over.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, text, length);
    return n;
}
}  // namespace

int miprintf(int fd, int indent, const char* format, ...) {
    constexpr int formatMax = 150;
    char text[200];
    for (int i = 0; i < indent; ++i) writeOut(fd, "   ", 3);
    int n;
    if (std::strlen(format) > formatMax) {
        n = std::snprintf(text, sizeof text, "miprintf(): Format longer than %d characters.\n", formatMax);
    } else {
        va_list args;
        va_start(args, format);
        n = std::vsnprintf(text, sizeof text, format, args);   // cut to the buffer
        va_end(args);
        if (n < 0) n = std::snprintf(text, sizeof text, "miprintf(): vsprintf() output error.\n");
    }
    // vsnprintf returns the length the full text would have had, so 500 becomes 199, the
    // characters really in the buffer. The returned count leaves out the indent.
    n = std::min<int>(n, sizeof text - 1);
    return static_cast<int>(writeOut(fd, text, n));
}

// ---- line builder ----------------------------------------------------------------------
namespace {

// Room for the longest finished line: 238 characters, the cut mark, a 4-character colour reset and
// the 2-character line break make 245, plus the terminator.
constexpr int lineBytes = 256;
char lineRing[LOG_RING_LINES + 2][lineBytes];
int curBufIx = 0;
int nextBufIx = 1;
long prevTid = 0;
const char tNamePadStr[] = "          ";
constexpr int tNamePadStrLen = 10;
int tNamePadLen = 0;

// Guards the ring and the state above.  Never held across a kernel call.
std::mutex lineLock;

const char lineBreak[] = "\r\n";

void appendRaw(char* buffer, const char* text) { std::strcat(buffer, text); }

// Ends a cut line with an ampersand.  A line feed that just filled the
// buffer gives way to the mark.
void markCut(char* line) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    appendRaw(line, "&\n");
}

// Hands the text after the last line feed on to the next line buffer, ends
// the current line there and moves the ring on.  Returns the finished line.
char* finishLine(char* line, char* lastFeed, const TaskColour* colour) {
    char* next = lineRing[nextBufIx];
    // Empties a buffer that may still hold a line from the ring's previous round.
    next[0] = '\0';
    // With no text left over the buffer stays empty, and the next call adds colour and padding
    // itself. A left-over tail gets the colour here but no padding.
    if (lastFeed[1] != '\0') {
        if (colour != nullptr) appendRaw(next, colour->colour);
        AppendStr(lastFeed + 1, std::strlen(lastFeed + 1), next);
    }

    *lastFeed = '\0';
    if (lastFeed > line && lastFeed[-1] == '\r') lastFeed[-1] = '\0';
    if (line[0] == '\x1b') appendRaw(line, defaultColours);   // a coloured line ends in the reset
    appendRaw(line, lineBreak);

    curBufIx = nextBufIx;
    // A finished buffer is reused only after the ring has gone round, which gives the log task
    // time to print from it, as logMsg receives just its address.
    nextBufIx = (nextBufIx + 1) % LOG_RING_LINES;
    return line;
}

}  // namespace

int AppendStr(const char* text, int length, char* buffer) {
    size_t used = std::strlen(buffer);
    size_t room = LOG_LINE_MAX - std::min<size_t>(used, LOG_LINE_MAX);
    size_t n = std::min<size_t>(std::max(length, 0), room);
    std::memcpy(buffer + used, text, n);
    buffer[used + n] = '\0';
    // Filling the buffer exactly also reports -1: with 230 characters used the room is 8, so 7
    // more return 0, while 8 are all copied and return -1.
    return static_cast<size_t>(std::max(length, 0)) >= room ? -1 : 0;
}

int LoggingPrintf(int indent, const char* format, va_list args) {
    // Interrupt level must not wait on the mutex below.
    if (intContext()) return -1;
    long tid = taskIdSelf();
    const char* name = taskName(tid);
    const char* lines[2];
    int lineCount = 0;
    int result;
    {
        std::lock_guard<std::mutex> guard(lineLock);
        if (tid != prevTid) {
            lines[lineCount++] = lineBreak;
            prevTid = tid;
            int nameLen = name != nullptr ? static_cast<int>(std::strlen(name)) : 0;
            // Pads short task names so that the text lines up: an 8-character name gets 2 spaces,
            // one of 10 or more gets none.
            tNamePadLen = std::max(0, tNamePadStrLen - nameLen);
        }
        const TaskColour* colour = colourLoggingOn ? GetTaskColour(tid) : nullptr;
        char* line = lineRing[curBufIx];
        // Only an empty buffer gets colour, padding and indent; otherwise this text continues an
        // unfinished line.
        if (line[0] == '\0') {
            bool full = colour != nullptr && AppendStr(colour->colour, std::strlen(colour->colour), line) == -1;
            if (!full) full = AppendStr(tNamePadStr, tNamePadLen, line) == -1;
            for (int i = 0; i < indent && !full; ++i) full = AppendStr("   ", 3, line) == -1;
        }

        char text[LOG_LINE_MAX + 2];
        int n = std::vsnprintf(text, sizeof text, format, args);
        result = n < 0 ? -1 : n;
        // `text` holds up to 239 characters, more than a line ever has room for, so output that
        // vsnprintf shortened is reported as cut here too.
        if (n >= 0 && AppendStr(text, std::min<int>(n, sizeof text - 1), line) == -1) result = -1;
        // The mark brings its own line feed, so a cut line is finished and queued at once.
        if (result == -1) markCut(line);

        // Without a line feed nothing is queued and the text waits in the buffer for a later call.
        // Earlier line feeds stay inside the line.
        char* lastFeed = std::strrchr(line, '\n');
        if (lastFeed != nullptr) lines[lineCount++] = finishLine(line, lastFeed, colour);
    }
    for (int i = 0; i < lineCount; ++i) logMsg("%s", reinterpret_cast<long>(lines[i]));
    return result;
}
// ---- task colours ------------------------------------------------------------------
const char* const colourName[8] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
const char defaultColours[] = "\x1b[0m";
int32_t colourLoggingOn = 0;

namespace {
// Positions of the changeable digits in "ESC[0;30;40m", counting ESC as 0.
constexpr int boldDigit = 2, foregroundDigit = 5, backgroundDigit = 8;

TaskColour presetEntry(int k) {
    TaskColour entry {-1, 0, "\x1b[0;30;40m"};
    entry.colour[foregroundDigit] = static_cast<char>('0' + k);
    entry.colour[backgroundDigit] = static_cast<char>('0' + k);
    return entry;
}
}  // namespace

// Eight usable entries, then one with an empty colour string, at which the table loops stop.
TaskColour tCol[TASK_COLOURS] = {
    presetEntry(0), presetEntry(1), presetEntry(2), presetEntry(3), presetEntry(4),
    presetEntry(5), presetEntry(6), presetEntry(7), {-1, 0, ""},
};

int ColourLogging(int on) {
    colourLoggingOn = on;
    return 0;
}

int ParseColour(const char* name, bool* bold) {
    *bold = std::isupper(static_cast<unsigned char>(name[0])) != 0;
    // The case of the first letter carries the bold wish, so "Red" gives digit 1 with bold set and
    // "red" gives 1 without.
    for (int digit = 7; digit >= 0; --digit)
        if (strcasecmp(name, colourName[digit]) == 0) return digit;
    return -1;
}

TaskColour* GetTaskColour(long tid) {
    for (TaskColour* e = tCol; e->colour[0] != '\0'; ++e)
        if (e->tid == tid) return e;
    return nullptr;
}

// Free entries carry the task id -1, so the ordinary search finds the first of them.
TaskColour* GetFreeEntry() { return GetTaskColour(-1); }

namespace {
char boldFor(const TaskColour& entry) {
    // The console is never sent bold. The wish remains in attrib, from which FixLogColours
    // restores the digit when the device changes.
    if (LogCtrl::LoggingToConsole()) return '0';
    return (entry.attrib & 1) ? '1' : '0';
}
}  // namespace

int SetTaskColour(long tid, const char* foreground, const char* background) {
    bool bold = false, ignored = false;
    int fg = ParseColour(foreground, &bold);
    int bg = ParseColour(background, &ignored);
    if (fg < 0 || bg < 0) {
        stdPrintf(STD_OUT, "SetTaskColour: unknown colour\r\n");
        return 1;
    }
    // A task's existing entry is reused before a free one is taken, so it never holds two. Both
    // names were checked first, so a bad name leaves the table untouched.
    TaskColour* entry = GetTaskColour(tid);
    if (entry == nullptr) entry = GetFreeEntry();
    if (entry == nullptr) {
        stdPrintf(STD_OUT, "SetTaskColour: no task colours available\r\n");
        return 1;
    }
    entry->tid = static_cast<int32_t>(tid);
    entry->attrib = bold ? 1 : 0;
    entry->colour[foregroundDigit] = static_cast<char>('0' + fg);
    entry->colour[backgroundDigit] = static_cast<char>('0' + bg);
    // Needs attrib set above. "Yellow" on "blue" becomes ESC[1;33;44m, or ESC[0;33;44m while
    // logging to the console.
    entry->colour[boldDigit] = boldFor(*entry);
    return 0;
}

int UnsetTaskColour(long tid) {
    TaskColour* entry = GetTaskColour(tid);
    if (entry == nullptr) {
        stdPrintf(STD_OUT, "UnsetTaskColour: task not found\r\n");
        return 1;
    }
    // The colour string must stay, since an empty one would end the table here.
    entry->tid = -1;
    return 0;
}

void FixLogColours() {
    for (TaskColour* e = tCol; e->colour[0] != '\0'; ++e)
        if (e->tid != -1) e->colour[boldDigit] = boldFor(*e);
}

void ShowColours() {
    char text[128] = "";
    for (const char* name : colourName) {
        std::strcat(text, name);
        std::strcat(text, "\r\n");
    }
    stdPrintf(STD_OUT, "%s", text);
}

void ShowTaskColours() {
    for (const TaskColour* e = tCol; e->colour[0] != '\0'; ++e) {
        if (e->tid == -1) continue;
        stdPrintf(STD_OUT, "%8x %s %10s on %10s\r\n", static_cast<unsigned>(e->tid), (e->attrib & 1) ? "bright" : "dull  ",
                    colourName[e->colour[foregroundDigit] - '0'], colourName[e->colour[backgroundDigit] - '0']);
    }
    stdPrintf(STD_OUT, "\r\n");
}
