// The reply: status tables, the header, the output buffer every page writes
// through, formatted writes, and the server's file folder and default page.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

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
    // chosen: the only refusal is of a form that no page of the server sent.
    {403, "Forbidden", "The form was not sent from a page of this instrument, so it is not taken."},
    {404, "Not Found", "The requested URL was not found on this server."},
    // chosen: the answer to a method the URL does not take, with its Allow line.
    {405, "Method Not Allowed", "The requested method is not allowed for this URL."},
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
    {HTTP_BMP, "image/bmp"},
    {HTTP_CSS, "text/css"},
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

// chosen: the most of a reply held back for its delay (a page of forms
// is under 16 KB); the rest is not sent.
constexpr std::size_t HELD_REPLY_MAX = 64 * 1024;

// Sends on the request's connection; a request without one (a page
// scanned alone) writes to its socket.
bool sendToClient(HttpRequestInfo* r, const char* data, int length) {
    if (r->connection != nullptr) return httpSocketSend(r->connection, data, length);
    HttpConnection alone;
    alone.sock = r->inputSock;
    return httpSocketSend(&alone, data, length);
}

void sendBuffered(HttpRequestInfo* r) {
    if (r->outputLen > 0 && !sendToClient(r, r->outputBuffer, r->outputLen)) r->outputComplete = 1;
    r->outputLen = 0;
}

// Formats one piece into the 1024-byte buffer and sends it straight to the
// output buffer (header lines and fixed bodies); a longer piece is cut.
int sendFormatted(HttpRequestInfo* r, const char* format, va_list args) {
    char text[HTTP_PRINTF_BUFFER];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    const int length = n < 0 ? 0 : std::min(n, int(sizeof text) - 1);
    return httpSend(r, text, length);
}

// One conversion of a format, from its "%" to its letter.
struct Conversion {
    char spec[24] = {};
    int stars = 0;     // "*" widths and precisions, each an int argument ahead of the value
    char length[3] = {};
    char letter = 0;
    const char* end = nullptr;   // just after the letter
};

// The conversion at `p` (just after "%"); letter 0 when it is not one.
Conversion parseConversion(const char* p) {
    Conversion c;
    const char* start = p - 1;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    for (int part = 0; part < 2; ++part) {
        if (*p == '*') {
            ++c.stars;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (part == 0 && *p == '.') ++p;
        else break;
    }
    const char* lengthStart = p;
    while (*p && std::strchr("hljztL", *p) && p - lengthStart < 2) ++p;
    std::memcpy(c.length, lengthStart, std::size_t(p - lengthStart));
    if (*p == '\0' || std::strchr("diouxXcsfFeEgGaAp", *p) == nullptr || p - start >= int(sizeof c.spec)) return c;
    c.letter = *p;
    c.end = p + 1;
    std::memcpy(c.spec, start, std::size_t(c.end - start));
    return c;
}

template <class T>
int formatValue(char* out, std::size_t size, const Conversion& c, const int* stars, T value) {
    switch (c.stars) {
    case 0: return std::snprintf(out, size, c.spec, value);
    case 1: return std::snprintf(out, size, c.spec, stars[0], value);
    default: return std::snprintf(out, size, c.spec, stars[0], stars[1], value);
    }
}

// The text of one conversion's argument, taken from `args` by its type.
int formatArgument(char* out, std::size_t size, const Conversion& c, va_list* args) {
    int stars[2] = {0, 0};
    for (int i = 0; i < c.stars; ++i) stars[i] = va_arg(*args, int);
    const std::string length = c.length;
    switch (c.letter) {
    case 'd': case 'i':
        if (length == "l") return formatValue(out, size, c, stars, va_arg(*args, long));
        if (length == "ll") return formatValue(out, size, c, stars, va_arg(*args, long long));
        if (length == "j") return formatValue(out, size, c, stars, va_arg(*args, intmax_t));
        if (length == "z" || length == "t") return formatValue(out, size, c, stars, va_arg(*args, ptrdiff_t));
        return formatValue(out, size, c, stars, va_arg(*args, int));
    case 'o': case 'u': case 'x': case 'X':
        if (length == "l") return formatValue(out, size, c, stars, va_arg(*args, unsigned long));
        if (length == "ll") return formatValue(out, size, c, stars, va_arg(*args, unsigned long long));
        if (length == "j") return formatValue(out, size, c, stars, va_arg(*args, uintmax_t));
        if (length == "z" || length == "t") return formatValue(out, size, c, stars, va_arg(*args, size_t));
        return formatValue(out, size, c, stars, va_arg(*args, unsigned));
    case 'c': return formatValue(out, size, c, stars, va_arg(*args, int));
    case 's':
        if (length == "l") return formatValue(out, size, c, stars, va_arg(*args, const wchar_t*));
        return formatValue(out, size, c, stars, va_arg(*args, const char*));
    case 'p': return formatValue(out, size, c, stars, va_arg(*args, void*));
    default:
        if (length == "L") return formatValue(out, size, c, stars, va_arg(*args, long double));
        return formatValue(out, size, c, stars, va_arg(*args, double));
    }
}

// A page's formatted write, at most HTTP_PRINTF_BUFFER - 1 characters (a
// longer one is cut, with `warning` through the error hook): the format's
// own text passes the SSI scanner, the text of each argument goes straight
// to the output, so a value from outside never becomes a directive.  The
// length the format asked for, and the writes' result in `written`.
int writeFormatted(HttpRequestInfo* r, const char* warning, int* written, const char* format, va_list args) {
    int total = 0, room = HTTP_PRINTF_BUFFER - 1;
    *written = 0;
    auto put = [&](const char* text, int n, bool scanned) {
        total += n;
        const int take = std::min(n, room);
        room -= take;
        if (take <= 0) return;
        if (scanned) {
            if (httpWrite(r, text, take) < 0) *written = -1;
        } else {
            if (!r->headerGenerated) httpSendDefaultHeader(r);
            ssiFlushCandidate(r);
            if (httpSend(r, text, take) < 0) *written = -1;
        }
    };
    va_list ap;
    va_copy(ap, args);
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        const int plain = percent ? int(percent - p) : int(std::strlen(p));
        put(p, plain, true);
        if (percent == nullptr) break;
        if (percent[1] == '%') {
            put("%", 1, true);
            p = percent + 2;
            continue;
        }
        const Conversion c = parseConversion(percent + 1);
        if (c.letter == 0) {   // not a conversion (or "%n"): shown as written
            put(percent, 1, true);
            p = percent + 1;
            continue;
        }
        char text[HTTP_PRINTF_BUFFER];
        const int n = formatArgument(text, sizeof text, c, &ap);
        if (n > 0) put(text, std::min(n, int(sizeof text) - 1), false);
        if (n >= int(sizeof text)) total += n - int(sizeof text - 1);
        p = c.end;
    }
    va_end(ap);
    if (total > HTTP_PRINTF_BUFFER - 1 && warning) httpLogError(HTTPL_ERROR, r, "%s", warning);
    return total;
}

// Header lines and fixed bodies bypass the SSI scanner: they carry the
// client's URL, never a directive.
void sendf(HttpRequestInfo* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sendf(HttpRequestInfo* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    sendFormatted(r, format, args);
    va_end(args);
}

}  // namespace

bool httpSocketSend(HttpConnection* connection, const char* data, int length) {
    if (connection->holding) {
        if (connection->held.size() + std::size_t(length) > HELD_REPLY_MAX) return false;
        connection->held.append(data, std::size_t(length));
        return true;
    }
    const uint64_t until = httpDeadline(HTTP_SEND_LIMIT_S);
    const int slice = int(httpClientWait(1000).count());
    bool waiting = false;
    bool sent = true;
    while (length > 0) {
        ssize_t n;
        int error = 0;
        {
            KernelBlockingScope hostIo;
            n = ::send(connection->sock, data, std::size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL);
            error = errno;
        }
        if (n > 0) {
            data += n;
            length -= int(n);
            if (waiting) httpConnectionWaits(connection, ClientWait::None);
            waiting = false;
            continue;
        }
        if (n < 0 && error == EINTR) continue;
        if (n == 0 || (error != EAGAIN && error != EWOULDBLOCK)) {
            sent = false;
            break;
        }
        if (httpTimeUp(until)) {
            httpLogError(HTTPL_ERROR, nullptr, "http: the client took no reply for %d s, connection closed\n",
                         HTTP_SEND_LIMIT_S);
            httpConnectionLate(connection);
            return false;
        }
        // The socket holds as much as the client has not taken: it waits
        // for the client from here on, and a newcomer may take its place.
        if (!waiting) httpConnectionWaits(connection, ClientWait::Output);
        waiting = true;
        KernelBlockingScope hostIo;
        pollfd p{connection->sock, POLLOUT, 0};
        ::poll(&p, 1, slice);   // an interruption is the kernel ending the task: the time check ends it
    }
    if (waiting) httpConnectionWaits(connection, ClientWait::None);
    return sent;
}

void httpDelayReply(HttpRequestInfo* r, int seconds) {
    HttpConnection* c = r->connection;
    if (c == nullptr) return;
    const uint64_t at = httpDeadline(seconds);
    c->holding = true;
    if (at > c->replyAt) c->replyAt = at;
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
    case HTTP_OCTET: case HTTP_BMP: case HTTP_CSS: return true;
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
        if (code == HTTP_METHOD_NOT_ALLOWED && r->allow) sendf(r, "Allow: %s\r\n", r->allow);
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
    const int n = writeFormatted(r, "Warning:  Variable overwrite in vfHttpPrintf\n", &written, format, args);
    if (written < 0) std::printf("Error in  vfHttpPrintf with call to httpWrite( )\n");
    return n;
}

int httpPrintf(HttpRequestInfo* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written;
    writeFormatted(r, "Warning:  Variable overwrite in httpPrintf\n", &written, format, args);
    va_end(args);
    return written;
}

int httpRawWrite(HttpRequestInfo* r, const char* data, int length) {
    if (r->outputComplete) return 0;
    if (!r->headerGenerated) httpSendDefaultHeader(r);
    sendBuffered(r);
    if (r->outputComplete) return 0;
    if (!sendToClient(r, data, length)) {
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
