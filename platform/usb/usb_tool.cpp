/*
 * Runs an interactive command line whose entries other modules add to one shared table. Each input
 * line is copied and its first word cut off; the built-in words are tried first, then the table in
 * the order of adding. The handler reads its arguments from the same copy through the token
 * readers. The tool opens an output stream for each line and closes it afterwards, which also
 * sends the prompt.
 */
#include "platform/usb/usb_tool.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/iolib.h"
#include "platform/shell.h"

namespace {

constexpr size_t kMaxEntries = 128;
constexpr const char* kPrompt = "usb>";

std::vector<const CMD_DESCR*>& entries() {
    static auto& e = *new std::vector<const CMD_DESCR*>;   // used until the process ends
    return e;
}

char* skipBlanks(char* p) {
    while (*p != 0 && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool matches(const CMD_DESCR& d, const std::string& word) {
    const size_t n = word.size();
    if (n == 0 || n > std::strlen(d.keyword)) return false;
    // A word below the minimum length passes only as the whole keyword: with "list" and a minimum
    // of 3, "li" fails and "lis" fits.
    if (n < size_t(d.minAbbrev) && n != std::strlen(d.keyword)) return false;
    return strncasecmp(d.keyword, word.c_str(), n) == 0;
}

void help(FILE* out) {
    std::fprintf(out, "quit                 Leaves the USB exerciser\n");
    for (const CMD_DESCR* d : entries()) std::fprintf(out, "%-24s %s\n", d->usage, d->help);
}

// The console as a stream, for one command.
FILE* console() {
    // The stream gets a duplicate, so fclose() leaves the console's own descriptor open.
    int fd = ::dup(ioGlobalStdGet(1));
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (f == nullptr && fd >= 0) ::close(fd);
    return f;
}

}  // namespace

bool usbToolCommandsAdd(const CMD_DESCR* table, int count) {
    // The whole table must fit or none of it is added.
    if (table == nullptr || count < 0 || entries().size() + size_t(count) > kMaxEntries) return false;
    for (int i = 0; i < count; ++i) entries().push_back(&table[i]);
    return true;
}

char* GetNextToken(char* cmd, char* token, uint16_t tokenLen) {
    cmd = skipBlanks(cmd);
    size_t n = 0;
    while (*cmd != 0 && !std::isspace(static_cast<unsigned char>(*cmd))) {
        // Keeps room for the terminator. A tokenLen of 0 stores nothing, so a null token can be
        // used to skip a word.
        if (tokenLen > 0 && n + 1 < tokenLen) token[n++] = *cmd;
        ++cmd;
    }
    if (tokenLen > 0) token[n] = 0;
    return skipBlanks(cmd);
}

char* GetHexToken(char* cmd, long* value, long defaultValue) {
    cmd = skipBlanks(cmd);
    char* end = cmd;
    long v = std::strtol(cmd, &end, 16);
    // The number must fill its word. "12zz" gives the default and is skipped; "zz" gives the
    // default but stays for the next reader.
    if (end == cmd || (*end != 0 && !std::isspace(static_cast<unsigned char>(*end)))) {
        *value = defaultValue;
        return end == cmd ? cmd : skipBlanks(GetNextToken(cmd, nullptr, 0));
    }
    *value = v;
    return skipBlanks(end);
}

bool usbToolExecute(const char* line, FILE* fout) {
    std::string text = line;
    // The handler's pointer runs through this copy, which lives only until the function returns.
    char* cmd = text.data();
    std::string word(64, '\0');
    cmd = GetNextToken(cmd, word.data(), uint16_t(word.size()));
    word.resize(std::strlen(word.c_str()));
    if (word.empty()) return true;
    if (strcasecmp(word.c_str(), "quit") == 0 || strcasecmp(word.c_str(), "q") == 0 ||
        strcasecmp(word.c_str(), "exit") == 0)
        return false;
    if (word == "?" || strcasecmp(word.c_str(), "help") == 0) {
        help(fout);
        return true;
    }
    // The first entry that fits wins, so an abbreviation shared by two entries runs the one added
    // earlier.
    for (const CMD_DESCR* d : entries()) {
        if (!matches(*d, word)) continue;
        d->execFunc(d->param, &cmd, stdin, fout);
        return true;
    }
    std::fprintf(fout, "unrecognized command: %s\n", word.c_str());
    return true;
}

int usbTool() {
    stdPrintf(1, "USB exerciser: \"help\" lists the commands, \"quit\" leaves.\n%s", kPrompt);
    shellEnterTool([](const std::string& line) {
        FILE* out = console();
        if (out == nullptr) return false;
        bool goOn = usbToolExecute(line.c_str(), out);
        if (goOn) std::fputs(kPrompt, out);
        std::fclose(out);
        return goOn;
    });
    return 0;
}
