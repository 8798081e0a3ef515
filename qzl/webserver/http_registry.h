// The dispatch side of the HTTP server: page functions and SSI functions by
// name, compiled-in file sets, wildcard patterns, the SSI scanner with its
// built-in functions ("include", "echo", "httpVersion"), the catalogue page
// and Base64.  Registrations are made before the server serves; the lists
// are then only read.
#pragma once

#include <cstdint>

#include "qzl/webserver/http_server.h"

struct _HttpHookItem {
    _HttpHookItem* next;
    HttpFunctionType type;
    char* name;          // own copy; may hold "*" wildcards
    void* parm;
    int wild;
    HttpFunction function;
};

struct WebFileInfo {
    const char* name;            // the URL, such as "/style.css"; null ends a set
    const unsigned char* data;
    const unsigned* length;
    int gzipped;
};

enum HttpIncludeOption { HTTP_INCLUDE_FILE = 1, HTTP_INCLUDE_CGI = 2, HTTP_INCLUDE_ALL = 3 };

void registerHttpFunction(const char* name, HttpFunction function, HttpFunctionType type, void* parm);
void unregisterHttpFunction(const char* name, HttpFunction function, HttpFunctionType type, void* parm);
// An SSI function for this request only (freed when the request ends).
void registerSSIFunction(HttpRequestInfo* request, const char* name, HttpFunction function, void* parm);
struct _HttpHookFileList;
_HttpHookFileList* registerHttpFileset(const WebFileInfo* set);
// Forgets every registration, the built-in ones included (tests).
void httpRegistryReset();

int execHttpFunctionList(HttpRequestInfo* request);   // 0 when a page function ran
int execHttpFileList(HttpRequestInfo* request);       // 0 when a file-set entry was served
void executeHookItem(HttpRequestInfo* request, const HttpHookItem* entry);
const WebFileInfo* findWebFile(const char* url);
const WebFileInfo* searchWebCache(const char* url);
void freeLocalSSI(HttpRequestInfo* request);

int wildcardMatch(const char* text, const char* patterns);       // 0: matches one of them
int wildcardItemMatch(const char* text, const char* pattern);    // 0: matches

// The SSI scanner of httpWrite: sends plain text through httpSend and runs
// each complete directive.
int ssiScan(HttpRequestInfo* request, const char* data, int length);
// A directive candidate the scanner holds goes out as the text it is.
void ssiFlushCandidate(HttpRequestInfo* request);
void processSSI(HttpRequestInfo* request, char* directive);
int httpInclude(HttpRequestInfo* request, const char* path, int options);   // 0 when included
int httpSendFile(const char* path, HttpRequestInfo* request, int report);   // 0 when sent

int decodeBase64(unsigned char* out, const char* in, int inLength, int outSize);
int encodeBase64(char* out, const unsigned char* in, int inLength, int outSize);
