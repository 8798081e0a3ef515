/*
 * Gives the page functions their shared request and reply steps. A POST passes the same-origin
 * test before its page runs; the page then reads its fields, checks the password where it needs
 * one, and writes the head and body. Fixed text goes out through httpWrite, while inserted values
 * are escaped first and sent with httpSend. The password check keeps the one piece of shared
 * state, a locked ring of wrong-entry times that covers the requests of all clients together.
 */
#include "src/web/web_page.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "src/utils/logging.h"
#include "src/web/config/web_nv_store.h"
#include "src/web/webdata_table.h"

namespace {

// The times (ticks) of the last WEB_WRONG_GUESSES wrong entries, oldest at
// `next`: guessing goes no faster than that many in WEB_WRONG_PASSWORD_S,
// though a wrong entry's wait holds no request task.
struct WrongGuesses {
    std::mutex lock;   // guards at, next and noted
    uint64_t at[WEB_WRONG_GUESSES] = {};
    // Also the slot the next wrong entry overwrites, so the ring needs no shifting.
    int next = 0;
    int noted = 0;     // up to WEB_WRONG_GUESSES
};
WrongGuesses wrongGuesses;

// The "host[:port]" of an http or https URL, case-folded; "" for any other text.
std::string authorityOf(const char* url) {
    std::string text = url ? url : "";
    for (char& c : text) c = char(std::tolower((unsigned char)c));
    for (const char* scheme : {"http://", "https://"}) {
        if (text.rfind(scheme, 0) != 0) continue;
        const std::string rest = text.substr(std::strlen(scheme));
        return rest.substr(0, rest.find_first_of("/?#"));
    }
    return "";
}

}  // namespace

bool webFromOwnPage(const HttpRequestInfo* r) {
    // An empty Origin counts as absent and falls back to the Referer. An Origin of "null" is not
    // empty, so it is used, yields no authority and fails the comparison.
    const char* page = r->origin && *r->origin ? r->origin : r->referer;
    std::string host = r->host ? r->host : "";
    for (char& c : host) c = char(std::tolower((unsigned char)c));
    const std::string source = authorityOf(page);
    // Without the test for an empty host, a request with neither Host nor page would compare ""
    // with "" and count as the instrument's own.
    return !host.empty() && source == host;
}

bool webPostRefused(HttpRequestInfo* r) {
    if (webFromOwnPage(r)) return false;
    vantor1_printf(logLevelFault, "web: a POST to %s that no page of this instrument sent, refused\n", r->url);
    // The 403 head is written here, so a caller that gets true must not run its page;
    // WEB_PAGE_ENTRIES skips it.
    genHttpHeader(r, HTTP_FORBIDDEN, HTTP_HTML, HTTP_NO_LENGTH);
    return true;
}

void webReplyHead(HttpRequestInfo* r) { genHttpHeader(r, HTTP_OK, HTTP_HTML, HTTP_NO_LENGTH); }

void webText(HttpRequestInfo* r, const char* text) { httpWrite(r, text, int(std::strlen(text))); }

// Values go straight to the output, past the SSI scanner.
void webHtml(HttpRequestInfo* r, const std::string& value) {
    const std::string text = httpEscapeHtml(value);
    httpSend(r, text.data(), int(text.size()));
}

void webScript(HttpRequestInfo* r, const std::string& value) {
    const std::string text = httpEscapeScript(value);
    httpSend(r, text.data(), int(text.size()));
}

void webDataText(HttpRequestInfo* r, const char* name) {
    // A name that is not in the table writes nothing and reports nothing.
    for (int i = 0; i < WEB_DATA_FILE_COUNT; ++i)
        if (std::strcmp(webDataFiles[i].name, name) == 0) httpWrite(r, webDataFiles[i].data, int(webDataFiles[i].length));
}

bool webField(const HttpRequestInfo* r, const char* name, std::string* value, int size, bool postOnly) {
    const bool fromBody = r->request == HTTP_POST && r->length > 0;
    // A GET, or a POST with an empty body, fails here before any field is looked up.
    if (postOnly && !fromBody) return false;
    // The text is read still encoded (up to three characters a byte), then cut.
    const std::size_t keep = std::size_t(size > 1 ? size - 1 : 1);
    // For size 11 keep is 10 and the buffer 31: ten characters as %XX plus the terminator. A size
    // of 1 or less still keeps one character.
    std::vector<char> text(3 * keep + 1);
    // On failure *value is left as it was, so callers start with an empty string.
    if (extractValue(r->urlArgs, name, text.data(), int(text.size())) != 0) return false;
    *value = std::string(text.data()).substr(0, keep);
    return true;
}

bool webPostField(const HttpRequestInfo* r, const char* name, std::string* value, int size) {
    return webField(r, name, value, size, true);
}

int webInteger(const std::string& text) { return std::atoi(text.c_str()); }

bool webPasswordAccepted(HttpRequestInfo* r, const std::string& entry) {
    const uint64_t now = tickGet64();
    // The window in ticks: at 60 ticks a second, 2 s make 120.
    const uint64_t window = uint64_t(WEB_WRONG_PASSWORD_S) * uint64_t(sysClkRateGet());
    bool correct = false;
    {
        // Test, comparison and noting share one lock hold; otherwise parallel requests could all
        // see a free slot before one of them was noted.
        std::lock_guard<std::mutex> guard(wrongGuesses.lock);
        uint64_t& oldest = wrongGuesses.at[wrongGuesses.next];
        // While the ring is filling, the slot holds no time yet and the entry is compared. Later,
        // with a window of 120 and the oldest at 1000, an entry at tick 1119 is not compared and
        // one at 1120 is.
        const bool compared = wrongGuesses.noted < WEB_WRONG_GUESSES || oldest + window <= now;
        correct = compared && webPasswordMatches(entry.c_str());
        // Entries that were not compared are not noted, so a flood of them does not lengthen the
        // block. A correct entry leaves the ring unchanged.
        if (compared && !correct) {
            oldest = now;
            wrongGuesses.next = (wrongGuesses.next + 1) % WEB_WRONG_GUESSES;
            wrongGuesses.noted = std::min(wrongGuesses.noted + 1, WEB_WRONG_GUESSES);
        }
    }
    if (!correct) httpDelayReply(r, WEB_WRONG_PASSWORD_S);
    return correct;
}

bool webPasswordGiven(HttpRequestInfo* r, bool* given) {
    std::string entry;
    const bool present = webPostField(r, "EnterPass", &entry, 11);
    if (given) *given = present;
    // A request without the field returns false at once: it notes no wrong guess and asks for no
    // delay.
    return present && webPasswordAccepted(r, entry);
}

void webDocStart(HttpRequestInfo* r) {
    webText(r, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n");
}

void webStyle(HttpRequestInfo* r) {
    webText(r,
            "<style type=\"text/css\">\n"
            "body { margin: 0; background: #ffffff; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 12px; }\n"
            "a { color: #003399; }\n"
            ".property { font-family: Arial; font-size: 12px; font-weight: bold; color: #ffffff; background: #336699; }\n"
            ".data0 { font-family: Arial; font-size: 12px; color: #000000; background: #ffffff; }\n"
            ".data1 { font-family: Arial; font-size: 12px; color: #000000; background: #cccccc; }\n"
            ".header { font-family: Arial; font-size: 16px; font-weight: bold; color: #336666; }\n"
            ".headerbold { font-family: Arial; font-size: 21px; font-weight: bold; color: #336699; }\n"
            ".headers { font-family: Arial; font-size: 14px; font-weight: bold; color: #336666; }\n"
            ".text { font-family: Arial; font-size: 12px; color: #000000; }\n"
            ".textbig { font-family: Arial; font-size: 14px; color: #000000; }\n"
            ".textbold { font-family: Arial; font-size: 12px; font-weight: bold; color: #ffffff; }\n"
            "</style>\n");
}

void webCheckFramesScript(HttpRequestInfo* r) {
    webText(r, "function CheckFrames() { if (!parent.isIndex) window.location = \"index.html\"; }\n");
}
