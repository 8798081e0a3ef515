// Page functions, SSI functions and file sets by name, with their caches,
// and the built-in catalogue page.
#include <atomic>
#include <new>
#include <cstdlib>
#include <cstring>

#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

struct _HttpHookFileList {
    _HttpHookFileList* next;
    const WebFileInfo* info;
};

namespace {

constexpr int CACHE_SLOTS = 8;

// The lists grow before the server serves and are then only read; the
// caches hold pointers into them, each slot one atomic store.
struct Registry {
    HttpHookItem* hookList = nullptr;
    HttpHookItem* hookSSIList = nullptr;
    _HttpHookFileList* hookFileList = nullptr;
    std::atomic<const HttpHookItem*> hookCache[CACHE_SLOTS] = {};
    std::atomic<unsigned> hookCacheCount{0};
    std::atomic<const WebFileInfo*> webFileCache[CACHE_SLOTS] = {};
    std::atomic<unsigned> webFileCacheCount{0};
    bool linksMade = false;
};
Registry registry;

void initLinks();

HttpHookItem* newItem(const char* name, HttpFunction function, HttpFunctionType type, void* parm) {
    auto* item = new HttpHookItem{};
    item->type = type;
    item->name = ::strdup(name ? name : "");
    item->parm = parm;
    item->wild = std::strchr(item->name, '*') != nullptr ? 1 : 0;
    item->function = function;
    return item;
}

void append(HttpHookItem** list, HttpHookItem* item) {
    while (*list) list = &(*list)->next;
    *list = item;
}

void freeList(HttpHookItem* item) {
    while (item) {
        HttpHookItem* next = item->next;
        std::free(item->name);
        delete item;
        item = next;
    }
}

void clearHookCache() {
    for (auto& slot : registry.hookCache) slot = nullptr;
}

bool fits(const HttpHookItem* item, const HttpRequestInfo* r) {
    if ((item->type & r->request) == 0) return false;
    if (item->wild && wildcardMatch(r->url, item->name) == 0) return true;
    return std::strcmp(item->name, r->url) == 0;
}

}  // namespace

const HttpHookItem* httpFindSSI(const HttpRequestInfo* r, const char* name) {
    initLinks();
    for (const HttpHookItem* item = r->localSSI; item; item = item->next)
        if (std::strcmp(item->name, name) == 0) return item;
    for (const HttpHookItem* item = registry.hookSSIList; item; item = item->next)
        if (std::strcmp(item->name, name) == 0) return item;
    return nullptr;
}

namespace {

// The catalogue shows the registered URLs, never where their code lies.
void httpDaemonDebug(const char*, HttpRequestInfo* r, void*) {
    genHttpHeader(r, HTTP_OK, HTTP_HTML, HTTP_NO_LENGTH);
    httpPrintf(r, "<html>\n");
    httpPrintf(r, "<head>\n<link rel=stylesheet type=\"text/css\" href=\"/general.css\">\n</head>\n");
    httpPrintf(r, "<body bgcolor=\"#FFFFFF\">\n");
    httpPrintf(r, "<h2>VrqHttp version: <!--#httpVersion--></h2>\n");
    httpPrintf(r, "<table border=1><tr><th>url</th><th>Source</th></tr>\n");
    for (const HttpHookItem* item = registry.hookList; item; item = item->next) {
        const std::string name = httpEscapeHtml(item->name);
        httpPrintf(r, "<tr><td><a href=\"%s\">%s</a></td><td>%s</td></tr>\n", name.c_str(), name.c_str(),
                   "C function");
    }
    httpPrintf(r, "</table></body></html>");
}

void httpVersionSSI(const char*, HttpRequestInfo* r, void*) { httpPrintf(r, "%s", HTTP_SERVER_VERSION); }

// The argument's value with trailing spaces and then a pair of surrounding
// double quotes removed; "" when the argument is absent.
std::string ssiArgument(const HttpRequestInfo* r, const char* name) {
    char value[256];
    if (extractValue(r->ssiArgs, name, value, sizeof value) != 0) return "";
    std::string v = value;
    while (!v.empty() && v.back() == ' ') v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

void httpIncludeSSI(const char*, HttpRequestInfo* r, void*) {
    if (r->recurseLevel > 10) return;
    ++r->recurseLevel;
    std::string file = ssiArgument(r, "file");
    if (file.empty()) file = ssiArgument(r, "virtual");
    if (!file.empty()) httpInclude(r, file.c_str(), HTTP_INCLUDE_ALL);
    --r->recurseLevel;
}

void echoUrl(HttpRequestInfo* r, std::string text) {
    const std::string escaped = httpEscapeHtml(text);
    httpWrite(r, escaped.data(), int(escaped.size()));
}

void httpEchoSSI(const char*, HttpRequestInfo* r, void*) {
    if (r->recurseLevel > 10) return;
    ++r->recurseLevel;
    const std::string var = ssiArgument(r, "var");
    const std::string uri = r->originalUrl ? r->originalUrl : "";
    if (var == "DOCUMENT_URI") {
        echoUrl(r, uri);
    } else if (var == "DOCUMENT_DIR") {
        const std::size_t slash = uri.rfind('/');
        if (slash != std::string::npos && slash > 0) echoUrl(r, uri.substr(0, slash));
    } else if (const HttpHookItem* item = httpFindSSI(r, var.c_str())) {
        r->ssiName = item->name;
        executeHookItem(r, item);
        r->ssiName = nullptr;
    }
    --r->recurseLevel;
}

void initLinks() {
    if (registry.linksMade) return;
    registry.linksMade = true;
    append(&registry.hookSSIList, newItem("include", httpIncludeSSI, HTTP_SSI, nullptr));
    append(&registry.hookSSIList, newItem("echo", httpEchoSSI, HTTP_SSI, nullptr));
    append(&registry.hookSSIList, newItem("httpVersion", httpVersionSSI, HTTP_SSI, nullptr));
    append(&registry.hookList, newItem("/daemonDebug", httpDaemonDebug, HTTP_GET, nullptr));
    append(&registry.hookList, newItem("/catalog", httpDaemonDebug, HTTP_GET, nullptr));
}

}  // namespace

void registerHttpFunction(const char* name, HttpFunction function, HttpFunctionType type, void* parm) {
    initLinks();
    append(type == HTTP_SSI ? &registry.hookSSIList : &registry.hookList, newItem(name, function, type, parm));
}

void unregisterHttpFunction(const char* name, HttpFunction function, HttpFunctionType type, void* parm) {
    initLinks();
    for (HttpHookItem** at = &registry.hookList; *at; at = &(*at)->next) {
        HttpHookItem* item = *at;
        if (item->function != function || std::strcmp(item->name, name ? name : "") != 0 || item->parm != parm ||
            item->type != type)
            continue;
        *at = item->next;
        item->next = nullptr;
        clearHookCache();
        freeList(item);
        return;
    }
    clearHookCache();
}

void registerSSIFunction(HttpRequestInfo* request, const char* name, HttpFunction function, void* parm) {
    append(&request->localSSI, newItem(name, function, HTTP_SSI, parm));
}

void freeLocalSSI(HttpRequestInfo* request) {
    freeList(request->localSSI);
    request->localSSI = nullptr;
}

_HttpHookFileList* registerHttpFileset(const WebFileInfo* set) {
    initLinks();
    auto* node = new (std::nothrow) _HttpHookFileList{nullptr, set};
    if (node == nullptr) return nullptr;
    _HttpHookFileList** at = &registry.hookFileList;
    while (*at) at = &(*at)->next;
    *at = node;
    return node;
}

void httpRegistryReset() {
    freeList(registry.hookList);
    freeList(registry.hookSSIList);
    registry.hookList = registry.hookSSIList = nullptr;
    while (registry.hookFileList) {
        _HttpHookFileList* next = registry.hookFileList->next;
        delete registry.hookFileList;
        registry.hookFileList = next;
    }
    clearHookCache();
    for (auto& slot : registry.webFileCache) slot = nullptr;
    registry.hookCacheCount = registry.webFileCacheCount = 0;
    registry.linksMade = false;
}

int execHttpFunctionList(HttpRequestInfo* r) {
    initLinks();
    const HttpHookItem* found = nullptr;
    for (const auto& slot : registry.hookCache) {
        const HttpHookItem* item = slot.load();
        if (item && fits(item, r)) {
            found = item;
            break;
        }
    }
    if (found == nullptr) {
        for (const HttpHookItem* item = registry.hookList; item && !found; item = item->next)
            if (fits(item, r)) found = item;
        if (found == nullptr) return 1;
        registry.hookCache[registry.hookCacheCount++ % CACHE_SLOTS] = found;
    }
    executeHookItem(r, found);
    return 0;
}

void executeHookItem(HttpRequestInfo* request, const HttpHookItem* entry) {
    request->hook = entry;
    if (entry->function) entry->function(entry->name, request, entry->parm);
}

const WebFileInfo* findWebFile(const char* url) {
    for (const _HttpHookFileList* set = registry.hookFileList; set; set = set->next)
        for (const WebFileInfo* file = set->info; file->name; ++file)
            if (std::strcmp(file->name, url) == 0) return file;
    return nullptr;
}

const WebFileInfo* searchWebCache(const char* url) {
    for (const auto& slot : registry.webFileCache) {
        const WebFileInfo* file = slot.load();
        if (file && std::strcmp(file->name, url) == 0) return file;
    }
    return nullptr;
}

int execHttpFileList(HttpRequestInfo* r) {
    const WebFileInfo* file = searchWebCache(r->url);
    if (file == nullptr) file = findWebFile(r->url);
    if (file == nullptr) return 1;
    registry.webFileCache[registry.webFileCacheCount++ % CACHE_SLOTS] = file;
    const char* data = reinterpret_cast<const char*>(file->data);
    if (httpBinaryFile(r->dataType)) {
        genHttpHeader(r, HTTP_OK, r->dataType, *file->length);
        httpRawWrite(r, data, int(*file->length));
    } else {
        genHttpHeader(r, HTTP_OK, r->dataType, HTTP_NO_LENGTH);
        httpWrite(r, data, int(*file->length));
    }
    return 0;
}

int httpInclude(HttpRequestInfo* r, const char* path, int options) {
    if (path == nullptr || std::strstr(path, "..") != nullptr) return 1;
    char* savedUrl = r->url;
    std::string url = path;
    r->url = url.data();
    int result = 1;
    // Files only from below the server's folder: the path is taken relative to it.
    if ((options & HTTP_INCLUDE_FILE) && httpSendFile(path, r, 0) == 0) result = 0;
    else if ((options & HTTP_INCLUDE_CGI) && execHttpFunctionList(r) == 0) result = 0;
    else if ((options & HTTP_INCLUDE_FILE) && execHttpFileList(r) == 0) result = 0;
    r->url = savedUrl;
    if (result != 0 && debugHttp > 0) httpLogDebug(HTTPL_ERROR, r, "http: Unable to include file %s\n", path);
    return result;
}
