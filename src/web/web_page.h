// What the page functions share: the _get/_post entries, the reply head,
// values inserted escaped for their place, form fields taken only from a
// POST body, the password check with its delay and the shared style.
#pragma once

#include <string>

#include "qzl/webserver/http_server.h"

// The two registered entries of a page function `page`; a POST that no page
// of the instrument's own sent is refused (webPostRefused).
#define WEB_PAGE_ENTRIES(page)                                                                  \
    void page##_get(const char* name, HttpRequestInfo* r, void* parm) { page(name, r, parm); } \
    void page##_post(const char* name, HttpRequestInfo* r, void* parm) {                       \
        if (!webPostRefused(r)) page(name, r, parm);                                            \
    }

// Whether the request came from one of the instrument's own pages: its
// Origin, or its Referer where it has no Origin, names the instrument as
// the request's Host does (chosen: a browser sends both on a form's post,
// and a page of another origin cannot make them agree).  A request naming
// no page is not one.
bool webFromOwnPage(const HttpRequestInfo* r);
// A POST from no page of the instrument's own is answered 403 and logged:
// true when it was.
bool webPostRefused(HttpRequestInfo* r);

// 200, HTML, no length.
void webReplyHead(HttpRequestInfo* r);
// Fixed page text (never a value from outside).
void webText(HttpRequestInfo* r, const char* text);
// A value as HTML text or quoted attribute; as the inside of a quoted script string.
void webHtml(HttpRequestInfo* r, const std::string& value);
void webScript(HttpRequestInfo* r, const std::string& value);
// A file of the web data (src/web/data) by its name, byte for byte, such as
// a page's script between the <script> tags the page writes.
void webDataText(HttpRequestInfo* r, const char* name);

// A field of the request's form (up to size - 1 characters): from a POST
// body only when `postOnly`, else from the query or the body; false when
// absent.
bool webField(const HttpRequestInfo* r, const char* name, std::string* value, int size = 64, bool postOnly = false);
bool webPostField(const HttpRequestInfo* r, const char* name, std::string* value, int size = 64);
// The decimal value of a text as atoi takes it (0 without digits).
int webInteger(const std::string& text);

// The request's "EnterPass" (POST body only) checked against the web
// password; a wrong or missing one is answered after WEB_WRONG_PASSWORD_S
// (chosen: 2 s) of the instrument's clock, so guessing is slow.  The reply
// waits in the server's timer task (httpDelayReply), holding no request
// task; so that guessing stays as slow, an entry that comes while
// WEB_WRONG_GUESSES (chosen: 16, as many as the request tasks) wrong ones
// came within WEB_WRONG_PASSWORD_S is not compared and is answered as a
// wrong one.  The entry is never logged.
constexpr int WEB_WRONG_PASSWORD_S = 2;
constexpr int WEB_WRONG_GUESSES = 16;
bool webPasswordGiven(HttpRequestInfo* r, bool* given = nullptr);
bool webPasswordAccepted(HttpRequestInfo* r, const std::string& entry);

// The head's shared style block (body, property, data0/1, header, headerbold, text).
void webStyle(HttpRequestInfo* r);
// The document type and meta line of a transitional page.
void webDocStart(HttpRequestInfo* r);
// The check that loads index.html when the page is not inside the frame set.
void webCheckFramesScript(HttpRequestInfo* r);
