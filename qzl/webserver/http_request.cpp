// One connection's request: reading the head and the body, parsing the
// request line and the two header lines the server understands, and the
// dispatch to a page function, a file set, a redirect or 404.
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

int httpKeepAlive(int sock);   // http_daemon.cpp

namespace {

constexpr int METHOD_SIZE = 10;
constexpr int URL_SIZE = 1024;
constexpr int CREDENTIALS_SIZE = 80;
constexpr int NAMING_SIZE = 256;   // chosen: a longer Host, Origin or Referer value is cut

struct ContentPattern {
    HttpDataType type;
    const char* pattern;
};
constexpr ContentPattern contentPatterns[] = {
    {HTTP_HTML, "*.html"}, {HTTP_HTML, "*.htm"},  {HTTP_HTML, "*.shtml"},     {HTTP_TEXT, "*.txt"},
    {HTTP_TEXT, "*.ini"},  {HTTP_GIF, "*.gif"},   {HTTP_XBM, "*.xbm"},        {HTTP_JPEG, "*.jpg"},
    {HTTP_PJPEG, "*.pjpeg"}, {HTTP_GZIP, "*.gz"}, {HTTP_JAVA_CLASS, "*.class"}, {HTTP_EXE, "*.exe"},
    {HTTP_XML, "*.xml"},   {HTTP_XML, "*.disco"}, {HTTP_TEXT, "*.xsd"},
    {HTTP_CSS, "*.css"},   {HTTP_BMP, "*.bmp"},   {HTTP_OCTET, "*.*"},
};

// Fills the read-ahead buffer, waiting until the socket has bytes or the
// time is up (the request, head and body, has one deadline for all its
// bytes, on the instrument's clock); false at the end of data, on a
// failure or when the time is up.  A client that has sent nothing for
// HTTP_CLIENT_QUIET_MS keeps the connection waiting from then on.
bool fill(HttpConnection* c) {
    const int quiet = HTTP_CLIENT_QUIET_MS;   // the client's own time, whatever the clock's pace
    const int slice = int(httpClientWait(1000).count());
    bool looked = false, waiting = false, filled = false;
    for (;;) {
        ssize_t n;
        int error = 0;
        {
            KernelBlockingScope hostIo;
            n = ::recv(c->sock, c->ahead, sizeof c->ahead, MSG_DONTWAIT);
            error = errno;
        }
        if (n > 0) {
            c->aheadStart = 0;
            c->aheadEnd = int(n);
            filled = true;
            break;
        }
        if (n == 0 || (error != EAGAIN && error != EWOULDBLOCK) || httpTimeUp(c->deadline)) break;
        if (looked && !waiting) {
            httpConnectionWaits(c, ClientWait::Input);
            waiting = true;
        }
        looked = true;
        KernelBlockingScope hostIo;
        pollfd p{c->sock, POLLIN, 0};
        // An interruption is the kernel ending the task: the request ends.
        if (::poll(&p, 1, waiting ? slice : quiet) < 0) break;
    }
    if (waiting) httpConnectionWaits(c, ClientWait::None);
    return filled;
}

int nextByte(HttpConnection* c) {
    if (c->aheadStart == c->aheadEnd && !fill(c)) return -1;
    return (unsigned char)c->ahead[c->aheadStart++];
}

// One line without its carriage returns; the characters read, or -1 when
// nothing at all was read.
int getLine(HttpConnection* c, char* buffer, int size) {
    int n = 0;
    bool any = false;
    while (n < size - 1) {
        const int b = nextByte(c);
        if (b < 0) break;
        any = true;
        if (b == '\n') break;
        if (b != '\r') buffer[n++] = char(b);
    }
    buffer[n] = '\0';
    return any ? n : -1;
}

// Up to `n` bytes of the body, from the read-ahead first.
long readBody(HttpConnection* c, char* buffer, long n) {
    long got = 0;
    while (got < n) {
        if (c->aheadStart == c->aheadEnd && !fill(c)) break;
        const long take = std::min<long>(n - got, c->aheadEnd - c->aheadStart);
        std::memcpy(buffer + got, c->ahead + c->aheadStart, std::size_t(take));
        c->aheadStart += int(take);
        got += take;
    }
    return got;
}

// The per-request buffers of the connection task.
struct RequestBuffers {
    std::unique_ptr<char[]> line{new (std::nothrow) char[HTTP_LINE_BUFFER]};
    char method[METHOD_SIZE] = {};
    char url[URL_SIZE] = {};
    char credentials[CREDENTIALS_SIZE] = {};
    char host[NAMING_SIZE] = {};
    char origin[NAMING_SIZE] = {};
    char referer[NAMING_SIZE] = {};
    char empty[1] = {};
    std::vector<char> body;
};

void initRequest(HttpRequestInfo* r, HttpConnection* c, RequestBuffers& b) {
    std::memset(r, 0, sizeof *r);
    r->length = -1;
    r->dataType = HTTP_HTML;
    r->responseNum = HTTP_OK;
    r->inputSock = c->sock;
    r->connection = c;
    r->parseSSI = 1;
    r->heap = b.line.get();
    r->heapAvail = HTTP_LINE_BUFFER;
    r->userid = r->password = r->urlArgs = b.empty;
    r->url = r->originalUrl = b.url;
    r->expireTime = time_t(-1);
    r->host = b.host;
    r->origin = b.origin;
    r->referer = b.referer;
}

// The value of a header line that names a page or the server, without the
// blanks around it.
void keepNaming(char* into, const char* value) {
    while (*value == ' ' || *value == '\t') ++value;
    std::snprintf(into, NAMING_SIZE, "%s", value);
    for (std::size_t n = std::strlen(into); n > 0 && (into[n - 1] == ' ' || into[n - 1] == '\t'); --n) into[n - 1] = '\0';
}

void readAuthorization(HttpRequestInfo* r, RequestBuffers& b, const char* value, bool* stop) {
    while (*value == ' ') ++value;
    if (strncmpi(value, "Basic", 5) != 0) {
        *stop = true;   // another scheme ends the head here
        return;
    }
    value += 5;
    while (*value == ' ') ++value;
    std::memset(b.credentials, 0, sizeof b.credentials);
    decodeBase64(reinterpret_cast<unsigned char*>(b.credentials), value, int(std::strlen(value)),
                 CREDENTIALS_SIZE - 1);
    b.credentials[CREDENTIALS_SIZE - 1] = '\0';
    r->userid = b.credentials;
    char* colon = std::strchr(b.credentials, ':');
    if (colon) {
        *colon = '\0';
        r->password = colon + 1;
    } else {
        r->password = nullptr;
    }
}

enum class Head { None, Bad, Unknown, TooLarge, Ok };

enum class LengthWord { None, Count, Refused };

// The word after a "Content-length:" line's own: None when there is none
// (no space behind the colon), Refused unless it is a decimal count up to
// HTTP_MAX_BODY, else the count.
LengthWord contentLengthWord(const char* line, long* count) {
    char word[32] = {};
    if (std::sscanf(line, "%*s %31s", word) != 1) return LengthWord::None;
    if (word[0] < '0' || word[0] > '9') return LengthWord::Refused;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(word, &end, 10);
    if (*end != '\0' || errno != 0 || n > HTTP_MAX_BODY) return LengthWord::Refused;
    *count = long(n);
    return LengthWord::Count;
}

// "Content-length: N": too large unless a count up to HTTP_MAX_BODY, and a
// second such line must give the same count (else Bad).  With no word
// after it the length stays unknown.
Head readContentLength(HttpRequestInfo* r, const char* line) {
    long n = 0;
    const LengthWord word = contentLengthWord(line, &n);
    if (word == LengthWord::None) return Head::Ok;
    if (word == LengthWord::Refused) return Head::TooLarge;
    if (r->length >= 0 && r->length != n) return Head::Bad;
    r->length = n;
    return Head::Ok;
}

// The header lines after the request line: Ok, or the first refusal of
// the body's length.
Head readHeaders(HttpRequestInfo* r, RequestBuffers& b) {
    Head verdict = Head::Ok;
    for (;;) {
        const int n = getLine(r->connection, b.line.get(), HTTP_LINE_BUFFER);
        if (n <= 0) break;
        const char* line = b.line.get();
        const bool authorization = strncmpi(line, "Authorization:", 14) == 0;
        if (debugHttp > 1 && !authorization) httpLogDebug(HTTPL_GETLINE, r, "http data: %-.100s\n", line);
        if (authorization) {
            bool stop = false;
            readAuthorization(r, b, line + 14, &stop);
            if (stop) break;
        } else if (strncmpi(line, "Content-length:", 15) == 0) {
            const Head length = readContentLength(r, line);
            if (verdict == Head::Ok) verdict = length;
        } else if (strncmpi(line, "Host:", 5) == 0) {
            keepNaming(b.host, line + 5);
        } else if (strncmpi(line, "Origin:", 7) == 0) {
            keepNaming(b.origin, line + 7);
        } else if (strncmpi(line, "Referer:", 8) == 0) {
            keepNaming(b.referer, line + 8);
        }
    }
    return verdict;
}

// The method word, whole and case-blind; HTTP_NONE for any other word.
HttpFunctionType methodOf(const char* word) {
    static constexpr struct {
        const char* name;
        HttpFunctionType type;
    } methods[] = {{"GET", HTTP_GET}, {"POST", HTTP_POST}, {"HEAD", HTTP_HEAD}, {"PUT", HTTP_PUT}};
    for (const auto& m : methods)
        if (::strcasecmp(word, m.name) == 0) return m.type;
    return HTTP_NONE;
}

// The request line's method, URL and version; the fields read (fewer than
// four: no version, a 0.9 request).
int requestLineFields(const char* line, char* method, char* url, int* major, int* minor) {
    return std::sscanf(line, "%9s %1000s HTTP/%d.%d", method, url, major, minor);
}

// The next line of `rest`, without its carriage returns, as getLine reads
// one; false when no line feed ends one yet.
bool takeLine(std::string_view& rest, std::string& line) {
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return false;
    line.clear();
    for (const char ch : rest.substr(0, lf))
        if (ch != '\r') line += ch;
    rest.remove_prefix(lf + 1);
    return true;
}

Head readHead(HttpRequestInfo* r, RequestBuffers& b) {
    if (getLine(r->connection, b.line.get(), HTTP_LINE_BUFFER) < 0) return Head::None;
    const int fields = requestLineFields(b.line.get(), b.method, b.url, &r->majorVersion, &r->minorVersion);
    if (fields < 2) return Head::Bad;
    if (fields < 4) {
        r->majorVersion = 0;
        r->minorVersion = 9;
    }
    if (char* query = std::strchr(b.url, '?')) {
        *query = '\0';
        r->urlArgs = query + 1;
    }
    r->request = methodOf(b.method);
    if (r->request == HTTP_NONE) return Head::Unknown;
    if (r->majorVersion == 0) return Head::Ok;   // a 0.9 request has no header lines
    return readHeaders(r, b);
}

// The POST body replaces the query text; false when it has no room.
bool readPostBody(HttpRequestInfo* r, RequestBuffers& b) {
    if (r->request != HTTP_POST || r->length <= 0) return true;
    char* into;
    if (r->length <= r->heapAvail - 1) {
        into = r->heap;
        r->heap += r->length + 1;
        r->heapAvail -= int(r->length + 1);
    } else {
        b.body.resize(std::size_t(r->length) + 1);
        into = b.body.data();
    }
    r->length = getEntityData(r, 0, into, r->length);
    into[r->length] = '\0';
    return true;
}

void setDataType(HttpRequestInfo* r) {
    if (std::strchr(r->url, '.') == nullptr) return;
    for (const ContentPattern& p : contentPatterns)
        if (wildcardItemMatch(r->url, p.pattern) == 0) {
            r->dataType = p.type;
            return;
        }
}

void appendDefaultPage(char* url) {
    const std::size_t n = std::strlen(url);
    if (n == 0 || url[n - 1] != '/') return;
    std::snprintf(url + n, URL_SIZE - n, "%s", getHttpDefaultPage().c_str());
}

// A directory whose default page exists gets a redirect to "url/"; else 404.
void redirectOrNotFound(HttpRequestInfo* r) {
    const std::string directory = std::string(r->url) + "/";
    const std::string page = directory + getHttpDefaultPage();
    if (httpFileExists(page.c_str()) || findWebFile(page.c_str()) != nullptr) {
        r->redirectUrl = directory.c_str();
        genHttpHeader(r, HTTP_MOVED_TEMPORARILY, HTTP_HTML, HTTP_NO_LENGTH);
        const std::string escaped = httpEscapeHtml(directory);
        httpPrintf(r,
                   "<head><title>Document Moved</title></head>\n<body><h1>Object Moved</h1>\nThis document may be "
                   "found <a HREF=\"%s\">here</a></body>\n",
                   escaped.c_str());
        r->redirectUrl = nullptr;
        return;
    }
    genHttpHeader(r, HTTP_NOT_FOUND, r->dataType, HTTP_NO_LENGTH);
}

void dispatch(HttpRequestInfo* r) {
    appendDefaultPage(r->url);
    setDataType(r);
    if (debugHttp > 0) httpLogDebug(HTTPL_PROCREQUEST, r, "http: processing request\n");
    if (r->request == HTTP_HEAD) r->request = HTTP_HEAD | HTTP_GET;
    if (execHttpFunctionList(r) == 0) return;
    if (execHttpFileList(r) == 0) return;
    redirectOrNotFound(r);
}

constexpr char httpFatalMessage[] =
    "HTTP/1.0 500 Internal Server Error\r\nContent-type: text/html\r\n\r\n<html>This is usually caused by lack "
    "of resources in the server</html>";

void serve(HttpRequestInfo* r, RequestBuffers& b) {
    const Head head = readHead(r, b);
    if (head == Head::Ok) readPostBody(r, b);
    switch (head) {
    case Head::None: return;
    case Head::Bad: genHttpHeader(r, HTTP_BAD_REQUEST, HTTP_HTML, HTTP_NO_LENGTH); return;
    case Head::Unknown: genHttpHeader(r, HTTP_NOT_IMPLEMENTED, HTTP_HTML, HTTP_NO_LENGTH); return;
    case Head::TooLarge: genHttpHeader(r, HTTP_ENTITY_TOO_LARGE, HTTP_HTML, HTTP_NO_LENGTH); return;
    case Head::Ok: break;
    }
    if (debugHttp > 0) httpLogDebug(HTTPL_REQUESTARGS, r, "http: url %s, length %ld\n", r->url, r->length);
    dispatch(r);
}

}  // namespace

bool httpRequestArrived(const char* bytes, int n) {
    if (n >= HTTP_REQUEST_AHEAD) return true;
    std::string_view rest(bytes, std::size_t(n));
    std::string line;
    if (!takeLine(rest, line)) return false;
    char method[METHOD_SIZE] = {}, url[URL_SIZE] = {};
    int major = 0, minor = 0;
    if (requestLineFields(line.c_str(), method, url, &major, &minor) < 4) return true;
    const HttpFunctionType type = methodOf(method);
    if (type == HTTP_NONE || major == 0) return true;
    long length = 0;
    for (;;) {
        if (!takeLine(rest, line)) return false;
        if (line.empty()) break;
        if (strncmpi(line.c_str(), "Content-length:", 15) != 0) continue;
        if (contentLengthWord(line.c_str(), &length) == LengthWord::Refused) return true;
    }
    return type != HTTP_POST || long(rest.size()) >= length;
}

void handleHttpRequest(HttpConnection* connection) {
    if (debugHttp > 0) httpLogDebug(HTTPL_PROCREQUEST, nullptr, "httpRequestInfo: s=%d\n", connection->sock);
    httpKeepAlive(connection->sock);
    {
        RequestBuffers buffers;
        if (!buffers.line) {
            httpSocketSend(connection, httpFatalMessage, int(sizeof httpFatalMessage - 1));
        } else {
            HttpRequestInfo request;
            initRequest(&request, connection, buffers);
            serve(&request, buffers);
            httpFlush(&request);
            if (debugHttp > 0) httpLogDebug(HTTPL_CLOSESESS, &request, "http: closing output session\n");
            freeLocalSSI(&request);
        }
    }
    if (connection->holding) httpConnectionDefer(connection);
    else httpConnectionEnd(connection);
}

int getEntityData(HttpRequestInfo* request, long offset, char* buffer, long size) {
    long got = 0;
    if (request->length != 0 && buffer != nullptr && size > 0 && offset < request->length) {
        got = readBody(request->connection, buffer, size);
        if (got > request->length - offset) got = request->length - offset;
        if (got > size) got = 0;
    }
    request->urlArgs = buffer;
    return int(got);
}
