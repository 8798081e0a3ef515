// The SSI scanner every text reply passes, the running of one directive,
// and the sending of a file of the server's folder.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

namespace {

// The state that `c` moves a directive candidate to.
SSIState nextState(SSIState state, char c) {
    switch (state) {
    case SSI_EXCLAM: return c == '!' ? SSI_DASH1 : SSI_FLUSH;
    case SSI_DASH1: return c == '-' ? SSI_DASH2 : SSI_FLUSH;
    case SSI_DASH2: return c == '-' ? SSI_HASH : SSI_FLUSH;
    case SSI_HASH: return c == '#' ? SSI_ACCUMULATE : SSI_FLUSH;
    case SSI_ACCUMULATE: return c == '-' ? SSI_ACCUMULATE_DASH1 : SSI_ACCUMULATE;
    case SSI_ACCUMULATE_DASH1: return c == '-' ? SSI_ACCUMULATE_DASH2 : SSI_ACCUMULATE;
    case SSI_ACCUMULATE_DASH2: return c == '>' ? SSI_IDLE : SSI_ACCUMULATE;
    default: return SSI_FLUSH;
    }
}

int collected(const HttpRequestInfo* r) { return int(r->ssiRaw - r->ssiBuffer); }

// The candidate so far is plain text after all.
void flushCandidate(HttpRequestInfo* r) {
    httpSend(r, r->ssiBuffer, collected(r));
    r->ssiRaw = r->ssiBuffer;
    r->ssiState = SSI_IDLE;
}

// One character of a candidate; true when it is to be taken again as text.
bool candidateChar(HttpRequestInfo* r, char c) {
    if (collected(r) >= HTTP_SSI_BUFFER - 1) {
        flushCandidate(r);
        return true;
    }
    const SSIState next = nextState(r->ssiState, c);
    if (next == SSI_FLUSH) {
        flushCandidate(r);
        return true;
    }
    *r->ssiRaw++ = c;
    r->ssiState = next;
    if (next == SSI_IDLE) {   // "-->" closed the directive
        *r->ssiRaw = '\0';
        r->ssiRaw = r->ssiBuffer;
        processSSI(r, r->ssiBuffer);
    }
    return false;
}

bool skipBlanks(char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p != '\0';
}

}  // namespace

int ssiScan(HttpRequestInfo* r, const char* data, int length) {
    if (r->ssiRaw == nullptr) r->ssiRaw = r->ssiBuffer;
    int i = 0;
    while (i < length) {
        if (r->ssiState == SSI_IDLE) {
            const void* lt = std::memchr(data + i, '<', std::size_t(length - i));
            const int plain = lt ? int(static_cast<const char*>(lt) - (data + i)) : length - i;
            httpSend(r, data + i, plain);
            i += plain;
            if (i == length) break;
            r->ssiRaw = r->ssiBuffer;
            *r->ssiRaw++ = '<';
            r->ssiState = SSI_EXCLAM;
            ++i;
            continue;
        }
        if (!candidateChar(r, data[i])) ++i;
    }
    return 0;
}

void ssiFlushCandidate(HttpRequestInfo* r) {
    if (r->ssiState != SSI_IDLE && r->ssiRaw != nullptr) flushCandidate(r);
}

void processSSI(HttpRequestInfo* r, char* directive) {
    char* start = std::strstr(directive, "<!--#");
    if (start == nullptr) return;
    char* end = std::strstr(start + 5, "-->");
    if (end == nullptr) return;
    *end = '\0';
    char* name = start + 5;
    if (!skipBlanks(name)) return;
    char* args = std::strchr(name, ' ');
    if (args) {
        *args++ = '\0';
        skipBlanks(args);
    }
    if (debugHttp > 1) std::printf("ParseSSI: name='%s'\n", name);
    const HttpHookItem* item = httpFindSSI(r, name);
    if (item == nullptr) {
        if (debugHttp > 1) std::printf("ParseSSI: No match found'\n");
        return;
    }
    r->ssiName = item->name;
    r->ssiArgs = args ? args : "";
    executeHookItem(r, item);
    r->ssiName = nullptr;
    r->ssiArgs = nullptr;
}

int httpSendFile(const char* path, HttpRequestInfo* r, int report) {
    const std::string file = httpFilePath(path);
    std::vector<char> bytes;
    bool opened = false;
    if (!file.empty()) {
        KernelBlockingScope fileIo(HostCall::Bounded);
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            opened = true;
            char chunk[2048];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    if (!opened) {
        if (report) httpLogError(HTTPL_ERROR, r, "httpSendFile: File send failed for send request");
        return 1;
    }
    if (httpBinaryFile(r->dataType)) {
        genHttpHeader(r, HTTP_OK, r->dataType, unsigned(bytes.size()));
        httpRawWrite(r, bytes.data(), int(bytes.size()));
    } else {
        genHttpHeader(r, HTTP_OK, r->dataType, HTTP_NO_LENGTH);
        httpWrite(r, bytes.data(), int(bytes.size()));
    }
    return 0;
}
