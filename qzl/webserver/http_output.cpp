// The reply: status tables, the header, the output buffer every page writes
// through, formatted writes, and the server's file folder and default page.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

namespace {

struct HttpEnumString {
    int type;
    const char* name;
    const char* info;
};

constexpr HttpEnumString httpResponseNames[] = {
    {200, "OK", nullptr},
    {201, "Created", nullptr},
    {202, "Accepted", nullptr},
    {204, "No Content", nullptr},
    {300, "Multiple Choices", nullptr},
    {301, "Moved Permanently", nullptr},
    {302, "Moved Temporarily", nullptr},
    {304, "Not Modified", nullptr},
    {400, "Bad Request",
     "Your client sent a query that this server could not\nunderstand.<P>\nReason: Invalid or unsupported method.\n"},
    {401, "Unauthorized", ""},
    {403, "Forbidden", ""},
    {404, "Not Found", "The requested URL was not found on this server."},
    // chosen: the answer to a request body longer than the server reads.
    {413, "Request Entity Too Large", "The request body is larger than this server accepts."},
    {500, "Internal Server Error",
     "This server has encountered an internal error which prevents it fromfulfilling your request."},
    {501, "Not Implemented", "The requested method is not recognized by this server."},
    {502, "Bad Gateway", ""},
    {503, "Service Unavailable", ""},
};

struct ContentName {
    HttpDataType type;
    const char* name;
};
// The first row of each type names the reply's content type.
constexpr ContentName contentNames[] = {
    {HTTP_HTML, "text/html"},
    {HTTP_TEXT, "text/plain"},
    {HTTP_GIF, "image/gif"},
    {HTTP_XBM, "image/x-xbitmap"},
    {HTTP_JPEG, "image/jpeg"},
    {HTTP_PJPEG, "image/pjpeg"},
    {HTTP_GZIP, "application/x-gzip"},
    {HTTP_JAVA_CLASS, "text/plain"},
    {HTTP_EXE, "application/octet-stream"},
    {HTTP_XML, "text/xml"},
    {HTTP_OCTET, "application/octet-stream"},
};

const HttpEnumString* responseRow(int code) {
    for (const HttpEnumString& row : httpResponseNames)
        if (row.type == code) return &row;
    return nullptr;
}

std::mutex settingsLock;   // httpFilePrefix and httpDefaultPage
std::string httpFilePrefix = "/www";
std::string httpDefaultPage = "index.html";

int setSetting(std::string& setting, const char* text) {
    if (text == nullptr || std::strlen(text) > 39) return 1;
    std::lock_guard<std::mutex> guard(settingsLock);
    setting = text;
    return 0;
}

void sendBuffered(HttpRequestInfo* r) {
    if (r->outputLen > 0 && !httpSocketSend(r->inputSock, r->outputBuffer, r->outputLen)) r->outputComplete = 1;
    r->outputLen = 0;
}

// Formats one piece into the 1024-byte buffer and writes it (through the
// SSI scanner, or straight to the output buffer with `raw`); a longer
// piece is cut, with `warning` through the error hook.  The length the
// format asked for, and the write's result in `written`.
int writeFormatted(HttpRequestInfo* r, bool raw, const char* warning, int* written, const char* format,
                   va_list args) {
    char text[HTTP_PRINTF_BUFFER];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n >= int(sizeof text) && warning) httpLogError(HTTPL_ERROR, r, "%s", warning);
    const int length = n < 0 ? 0 : std::min(n, int(sizeof text) - 1);
    *written = raw ? httpSend(r, text, length) : httpWrite(r, text, length);
    return n;
}

// Header lines and fixed bodies bypass the SSI scanner: they carry the
// client's URL, never a directive.
void sendf(HttpRequestInfo* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sendf(HttpRequestInfo* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written;
    writeFormatted(r, true, nullptr, &written, format, args);
    va_end(args);
}

}  // namespace

bool httpSocketSend(int sock, const char* data, int length) {
    while (length > 0) {
        ssize_t n;
        {
            KernelBlockingScope hostIo;
            n = ::send(sock, data, std::size_t(length), MSG_NOSIGNAL);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= int(n);
    }
    return true;
}

const char* httpResponseName(int code) {
    const HttpEnumString* row = responseRow(code);
    return row ? row->name : "";
}

const char* httpResponseInfo(int code) {
    const HttpEnumString* row = responseRow(code);
    return row ? row->info : nullptr;
}

const char* httpContentTypeName(HttpDataType type) {
    for (const ContentName& row : contentNames)
        if (row.type == type) return row.name;
    return "";
}

bool httpBinaryFile(HttpDataType type) {
    switch (type) {
    case HTTP_GIF: case HTTP_JPEG: case HTTP_PJPEG: case HTTP_GZIP: case HTTP_JAVA_CLASS: case HTTP_EXE:
    case HTTP_OCTET: return true;
    default: return false;
    }
}

std::string httpDateText(time_t when) {
    struct tm t{};
    genTime(when, &t);
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7], t.tm_mday,
                  months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

int genHttpHeader(HttpRequestInfo* r, HttpResponseNum code, HttpDataType type, unsigned length) {
    if (r->headerGenerated) return 0;
    r->headerGenerated = 1;
    r->responseNum = code;
    r->dataType = type;
    r->length = length == HTTP_NO_LENGTH ? -1 : long(length);
    const char* info = httpResponseInfo(code);
    if (info != nullptr) type = HTTP_HTML;
    if (r->majorVersion > 0) {
        const std::string date = httpDateText(time_t(os_clockGetTime(nullptr)));
        sendf(r, "HTTP/1.0 %d %s\r\n", int(code), httpResponseName(code));
        if (code == HTTP_MOVED_TEMPORARILY && r->redirectUrl) sendf(r, "Location: %s\n", r->redirectUrl);
        if (length != HTTP_NO_LENGTH) sendf(r, "Content-length: %u\r\n", length);
        if (code == HTTP_UNAUTHORIZED && r->realm) sendf(r, "WWW-Authenticate: Basic realm=\"%s\"\r\n", r->realm);
        sendf(r, "Date: %s\r\n", date.c_str());
        if (r->expireTime != time_t(-1))
            sendf(r, "Expires: %s\r\n",
                       r->expireTime == 0 ? date.c_str() : httpDateText(r->expireTime).c_str());
        sendf(r, "Content-type: %s\r\n\r\n", httpContentTypeName(type));
    }
    if ((r->request & HTTP_HEAD) != 0) {
        sendBuffered(r);
        r->outputComplete = 1;
    } else if (info != nullptr) {
        const char* name = httpResponseName(code);
        sendf(r, "<HEAD><TITLE>%d %s</TITLE></HEAD>\n<BODY><H1>%d %s</H1>\n%s\n</BODY>\n", int(code), name,
                   int(code), name, info);
    }
    return 0;
}

int httpSendDefaultHeader(HttpRequestInfo* r) { return genHttpHeader(r, HTTP_OK, r->dataType, HTTP_NO_LENGTH); }

int httpSend(HttpRequestInfo* r, const char* data, int length) {
    if (r->outputComplete) return 0;
    if (!r->headerGenerated) httpSendDefaultHeader(r);
    while (length > 0 && !r->outputComplete) {
        const int take = std::min(length, HTTP_OUTPUT_BUFFER - r->outputLen);
        std::memcpy(r->outputBuffer + r->outputLen, data, std::size_t(take));
        r->outputLen += take;
        data += take;
        length -= take;
        if (r->outputLen == HTTP_OUTPUT_BUFFER) sendBuffered(r);
    }
    return 0;
}

int httpFlush(HttpRequestInfo* r) {
    if (debugHttp > 1) std::fprintf(stderr, "httpFlush: %d bytes\n", r->outputLen);
    if (debugHttp > 2) std::fwrite(r->outputBuffer, 1, std::size_t(r->outputLen), stderr);
    sendBuffered(r);
    return 0;
}

int httpWrite(HttpRequestInfo* r, const char* data, int length) {
    if (!r->headerGenerated) httpSendDefaultHeader(r);
    if (r->parseSSI) return ssiScan(r, data, length);
    return httpSend(r, data, length);
}

int vfHttpPrintf(HttpRequestInfo* r, const char* format, va_list args) {
    int written;
    const int n = writeFormatted(r, false, "Warning:  Variable overwrite in vfHttpPrintf\n", &written, format, args);
    if (written < 0) std::printf("Error in  vfHttpPrintf with call to httpWrite( )\n");
    return n;
}

int httpPrintf(HttpRequestInfo* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written;
    writeFormatted(r, false, "Warning:  Variable overwrite in httpPrintf\n", &written, format, args);
    va_end(args);
    return written;
}

int httpRawWrite(HttpRequestInfo* r, const char* data, int length) {
    if (r->outputComplete) return 0;
    if (!r->headerGenerated) httpSendDefaultHeader(r);
    sendBuffered(r);
    if (r->outputComplete) return 0;
    if (!httpSocketSend(r->inputSock, data, length)) {
        r->outputComplete = 1;
        return -1;
    }
    return length;
}

int setHttpDirectory(const char* dir) { return setSetting(httpFilePrefix, dir); }
int setHttpDefaultPage(const char* page) { return setSetting(httpDefaultPage, page); }

std::string getHttpDirectory() {
    std::lock_guard<std::mutex> guard(settingsLock);
    return httpFilePrefix;
}

std::string getHttpDefaultPage() {
    std::lock_guard<std::mutex> guard(settingsLock);
    return httpDefaultPage;
}

std::string httpFilePath(const char* url) {
    if (url == nullptr || std::strstr(url, "..") != nullptr) return "";
    const std::string prefix = getHttpDirectory();
    while (*url == '/') ++url;
    return sysFlashFilePath((prefix + "/" + url).c_str());
}

int httpFileExists(const char* url) {
    const std::string path = httpFilePath(url);
    if (path.empty()) return 0;
    KernelBlockingScope fileIo(HostCall::Bounded);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}
