// The instrument's HTTP/1.0 server: one listening task and up to
// HTTP_MAX_REQUEST_TASKS "httpreq" tasks, each serving one connection at a
// time (one request and one reply, then the close) and then waiting for
// the next.  Page functions registered for a URL write their reply
// through the calls below; every text write passes the SSI scanner
// (http_registry.h), so a page inserts values from outside only escaped
// (httpEscapeHtml and its siblings), never raw and never as a format.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

constexpr char HTTP_SERVER_VERSION[] = "2.03";

enum HttpResponseNum : int32_t {
    HTTP_CONTINUE = 100,
    HTTP_SWITCHING_PROTOCOLS = 101,
    HTTP_OK = 200,
    HTTP_CREATED = 201,
    HTTP_ACCEPTED = 202,
    HTTP_NON_AUTHORITATIVE_INFO = 203,
    HTTP_NO_CONTENT = 204,
    HTTP_MULTIPLE_CHOICES = 300,
    HTTP_MOVED_PERMANENTLY = 301,
    HTTP_MOVED_TEMPORARILY = 302,
    HTTP_NOT_MODIFIED = 304,
    HTTP_BAD_REQUEST = 400,
    HTTP_UNAUTHORIZED = 401,
    HTTP_PAYMENT_REQUIRED = 402,
    HTTP_FORBIDDEN = 403,
    HTTP_NOT_FOUND = 404,
    HTTP_METHOD_NOT_ALLOWED = 405,
    HTTP_ENTITY_TOO_LARGE = 413,
    HTTP_INTERNAL_SERVER_ERROR = 500,
    HTTP_NOT_IMPLEMENTED = 501,
    HTTP_BAD_GATEWAY = 502,
    HTTP_SERVICE_UNAVAILABLE = 503,
};

enum HttpDataType : int32_t {
    HTTP_HTML = 0,
    HTTP_TEXT = 1,
    HTTP_GIF = 2,
    HTTP_XBM = 3,
    HTTP_JPEG = 4,
    HTTP_PJPEG = 5,
    HTTP_GZIP = 6,
    HTTP_JAVA_CLASS = 7,
    HTTP_EXE = 8,
    HTTP_OCTET = 9,
    HTTP_XML = 10,
    HTTP_BMP = 11,   // "image/bmp" (chosen: a screen image, which browsers show)
    HTTP_CSS = 12,   // "text/css" (chosen: browsers refuse a style sheet of another type)
};

using HttpFunctionType = uint32_t;
constexpr HttpFunctionType HTTP_NONE = 0;
constexpr HttpFunctionType HTTP_POST = 1;
constexpr HttpFunctionType HTTP_GET = 2;
constexpr HttpFunctionType HTTP_HEAD = 4;
constexpr HttpFunctionType HTTP_PUT = 8;
constexpr HttpFunctionType HTTP_SSI = 16;
constexpr HttpFunctionType HTTP_ANY = 0xFFFFFFFFu;

enum HttpLogWhere : int32_t {
    HTTPL_ERROR = 0,
    HTTPL_PUTFILE = 1,
    HTTPL_GETLINE = 2,
    HTTPL_REQUESTARGS = 3,
    HTTPL_PROCREQUEST = 4,
    HTTPL_CLOSESESS = 5,
    HTTPL_BEFOREACCEPT = 6,
    HTTPL_AFTERACCEPT = 7,
    HTTPL_SHUTDOWN = 8,
};

enum SSIState : int32_t {
    SSI_IDLE = 0,
    SSI_EXCLAM = 1,
    SSI_DASH1 = 2,
    SSI_DASH2 = 3,
    SSI_HASH = 4,
    SSI_ACCUMULATE = 5,
    SSI_ACCUMULATE_DASH1 = 6,
    SSI_ACCUMULATE_DASH2 = 7,
    SSI_FLUSH = 8,
};

constexpr int HTTP_OUTPUT_BUFFER = 1460;     // one Ethernet TCP segment
constexpr int HTTP_SSI_BUFFER = 160;
constexpr int HTTP_LINE_BUFFER = 8192;       // header lines, then the request's heap
constexpr int HTTP_PRINTF_BUFFER = 1024;
// chosen: the largest request body read (forms are under 8 KB); a longer or
// unreadable Content-length is answered 413 without reading.
constexpr long HTTP_MAX_BODY = 64 * 1024;
// chosen: connections served at once.  A connection takes a place once
// its request has come whole (or its first HTTP_REQUEST_AHEAD bytes);
// until then it waits in the listening task among at most
// HTTP_MAX_ARRIVING, holding no place and no task.  With every place
// taken, a further one takes at once the place of the connection whose
// task has waited longest for its client (for the rest of a request longer
// than that which stopped coming, or for the client to take its reply),
// or, with none such, waits for a place among at most HTTP_MAX_WAITING;
// one beyond those is answered 503 at once.
constexpr int HTTP_MAX_REQUEST_TASKS = 16;
// chosen: accepted connections waiting for a place.  As many as four times
// the places, so that clients that stop reading and come back as soon as
// they are dropped, a few more than the places and the waiting places
// together, find no place full that a normal client then meets as busy.
constexpr int HTTP_MAX_WAITING = 4 * HTTP_MAX_REQUEST_TASKS;
// chosen: accepted connections whose request is still arriving; one more
// closes the one that came first.  A client busy between its connect and
// its request, or between its head and its body, is among them, so a
// crowd of slow clients costs it its place only when as many come after
// it.
constexpr int HTTP_MAX_ARRIVING = 8 * HTTP_MAX_REQUEST_TASKS;
// chosen: the bytes of a request looked at while it arrives: a request
// this long is served before it has come whole (a long header line, a
// large body), its task reading the rest.
constexpr int HTTP_REQUEST_AHEAD = 8192;
// chosen: a request, head and body together, arrives whole within this
// from its accept; a request still short of it then is given up.
constexpr int HTTP_REQUEST_LIMIT_S = 60;
// chosen: a client whose request is served before it has come whole, and
// which then sends nothing more of it for this long, keeps its connection
// waiting, which a newcomer may then take; a shorter pause holds its
// place.  It is the client's own time, so the PC's, whatever the simulated
// clock's pace.
constexpr int HTTP_CLIENT_QUIET_MS = 300;
// chosen: each piece of a reply (up to one output buffer, or one raw
// write such as a screen image) is taken by the client within this of the
// instrument's clock, however it reads; a client that does not loses its
// connection.  While a send waits for its client, a new connection may
// take its place as it may take that of one still sending its request.
constexpr int HTTP_SEND_LIMIT_S = 60;
// chosen: the bytes of a reply a connection's socket holds that its client
// has not taken (the system doubles it for its own bookkeeping): a client
// that stops reading keeps its send waiting within a screen image, not
// megabytes of queued images later, so that a newcomer may take its place.
// A delayed reply's socket is given room for the whole reply before it is
// sent.
constexpr int HTTP_SEND_BUFFER = 16 * 1024;
// chosen: replies held back by their page (httpDelayReply) at once; one
// beyond them is closed unanswered.
constexpr int HTTP_MAX_DELAYED_REPLIES = 64;

struct _HttpHookItem;
using HttpHookItem = _HttpHookItem;

struct _HttpRequestInfo {
    HttpFunctionType request;
    char* url;
    char* urlArgs;
    const char* ssiName;
    const char* ssiArgs;
    time_t expireTime;
    int inputSock;
    void* output;
    int majorVersion, minorVersion;
    int parseSSI;
    SSIState ssiState;
    char* ssiRaw;
    long length;
    HttpDataType dataType;
    HttpResponseNum responseNum;
    char* originalUrl;
    char* userid;
    char* password;
    const char* realm;
    const char* redirectUrl;
    char* heap;
    int heapAvail;
    int recurseLevel;
    int headerGenerated;
    int outputComplete;
    int outputStarted;
    int outputLen;
    char sid[30];
    char outputBuffer[HTTP_OUTPUT_BUFFER];
    char ssiBuffer[HTTP_SSI_BUFFER];
    const HttpHookItem* hook;
    HttpHookItem* localSSI;
    struct HttpConnection* connection;   // the socket with its read-ahead and head deadline (http_daemon.cpp)
    // The head's "Host", "Origin" and "Referer" values ("" when absent), so
    // that a page can tell whose page sent a form.
    const char* host;
    const char* origin;
    const char* referer;
    // The methods a 405 reply names in its "Allow" line (none: no line).
    const char* allow;
};
using HttpRequestInfo = _HttpRequestInfo;

using HttpFunction = void (*)(const char* name, HttpRequestInfo* request, void* parm);
using HttpLogFunction = void (*)(HttpLogWhere where, const char* text, HttpRequestInfo* request);

// ---- server control --------------------------------------------------------------
// Serves `port` (0: 80) in the calling task until httpShutdown; 1 when the
// port cannot be bound, 0 after an orderly shutdown.
int httpDaemon(int port);
int httpShutdown();
int setHttpDirectory(const char* dir);      // 1 (nothing changed) for none or more than 39 characters
int setHttpDefaultPage(const char* page);
std::string getHttpDirectory();
std::string getHttpDefaultPage();
void registerDebugLog(HttpLogFunction fn);
void registerErrorLog(HttpLogFunction fn);
void enableHttpDebugging();
void disableHttpDebugging();
int httpDebugLevel();
int httpPortServed();                        // 0 while no daemon listens
int httpRequestTasks();                      // request tasks alive now (they end with the daemon)
int httpDelayedReplies();                    // replies held back now (httpDelayReply), waiting for their time
int httpConnectionsTaken();                  // connections in a place now or waiting for one

// ---- replies ----------------------------------------------------------------------
constexpr unsigned HTTP_NO_LENGTH = 0xFFFFFFFFu;
int genHttpHeader(HttpRequestInfo* request, HttpResponseNum code, HttpDataType type, unsigned length);
int httpSendDefaultHeader(HttpRequestInfo* request);
int httpPrintf(HttpRequestInfo* request, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfHttpPrintf(HttpRequestInfo* request, const char* format, va_list args);
int httpWrite(HttpRequestInfo* request, const char* data, int length);
int httpSend(HttpRequestInfo* request, const char* data, int length);
int httpRawWrite(HttpRequestInfo* request, const char* data, int length);
int httpFlush(HttpRequestInfo* request);
// Holds the reply back: what the page writes from here on goes out whole
// `seconds` of the instrument's clock after this call (the latest of
// several), sent by the server's timer task, so the wait holds neither a
// request task nor a connection slot.  What was sent before stays sent.
void httpDelayReply(HttpRequestInfo* request, int seconds);
bool httpBinaryFile(HttpDataType type);
const char* httpContentTypeName(HttpDataType type);
// The reason phrase and explanation of a status ("" and null when unknown).
const char* httpResponseName(int code);
const char* httpResponseInfo(int code);
std::string httpDateText(time_t when);      // "%a, %d %b %Y %H:%M:%S GMT"

// ---- request helpers ---------------------------------------------------------------
int extractValue(const char* args, const char* name, char* out, int outSize);
void decodeString(char* text);
int getEntityData(HttpRequestInfo* request, long offset, char* buffer, long size);
int httpFileExists(const char* url);
// The file of the flash file system that `httpFilePrefix` + `url` names, or
// "" when the URL could leave that folder.
std::string httpFilePath(const char* url);
int strncmpi(const char* a, const char* b, int n);
const char* strnstr(const char* text, const char* sub, int n);
const char* strnchr(const char* text, char c, int n);
int httpCloseSocket(int sock);   // both directions shut, then closed (the LAN servers have a closeSocket of their own)
void genTime(time_t when, struct tm* out);
const char* neterror(int code);
int netstartup();
int netcleanup();
void os_milliDelay(int ms);

// ---- escaping of inserted values -----------------------------------------------------
// Each turns every character that could end the value's place or start
// markup (an SSI directive included) into its escaped form; "%" stays.
std::string httpEscapeHtml(const std::string& text);     // HTML text and quoted attributes
std::string httpEscapeXml(const std::string& text);
std::string httpEscapeScript(const std::string& text);   // inside a quoted script string
