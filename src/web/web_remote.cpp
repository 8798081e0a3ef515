// The remote endpoints: the screen as a BMP file (once or as a stream), the
// virtual front panel's keys and a window's readings.  Only the GET entries
// act; a POST is logged and answered 405 with the methods the URL takes.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel.h"
#include "src/utils/logging.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"
#include "src/web/web_services.h"
#include "src/web/web_tokens.h"
#include "src/web/webdata_table.h"

namespace {

std::mutex captureLock;   // one screen capture at a time; the sending is outside it

constexpr int READINGS_MAX = 20;
constexpr std::size_t READING_TEXT = 64;

bool hardKey(int code) {
    for (unsigned char k : WEB_HARD_KEY_CODES)
        if (k == code) return true;
    return false;
}

// Captures the screen into the request's own buffer and sends it; -1 when
// the send failed.
int send_bitmap(HttpRequestInfo* r, bool persistent, uint8_t* image) {
    {
        std::lock_guard<std::mutex> guard(captureLock);
        std::memset(image, 0, WEB_SCREEN_BMP_BYTES);
        if (webInstrument.captureScreen) webInstrument.captureScreen(image, WEB_SCREEN_BMP_BYTES);
    }
    if (persistent) genHttpHeader(r, HTTP_OK, HTTP_OCTET, HTTP_NO_LENGTH);
    else genHttpHeader(r, HTTP_OK, HTTP_BMP, unsigned(WEB_SCREEN_BMP_BYTES));
    return httpRawWrite(r, reinterpret_cast<const char*>(image), int(WEB_SCREEN_BMP_BYTES)) < 0 ? -1 : 0;
}

// One second of the instrument's clock in the host's milliseconds.
int oneSecondMs() {
    const double pace = kernelIsSimulated() && kernelSimulatedPace() > 1 ? kernelSimulatedPace() : 1.0;
    return int(1000.0 / pace);
}

// Waits up to a second for the client; 0 nothing came, 1 something came, -1 failure.
int clientSpoke(int sock) {
    pollfd p{sock, POLLIN, 0};
    KernelBlockingScope hostIo;
    const int n = ::poll(&p, 1, oneSecondMs());
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

void streamBitmaps(HttpRequestInfo* r, uint8_t* image) {
    // A HEAD gets the stream's head alone: no image follows it.
    if (send_bitmap(r, true, image) < 0 || (r->request & HTTP_HEAD) != 0) return;
    for (;;) {
        const int spoke = clientSpoke(r->inputSock);
        if (spoke == 0) {
            if (send_bitmap(r, true, image) < 0) {
                vantor1_printf(logLevelFault, "display_bitmap_get, error sending bitmap ...\n");
                return;
            }
            continue;
        }
        if (spoke < 0) {
            vantor1_printf(logLevelFault, "display_bitmap_get, select error condition ...\n");
            return;
        }
        char bytes[100];
        const ssize_t n = ::recv(r->inputSock, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n < 0) vantor1_printf(logLevelFault, "display_bitmap_get, read error\n");
        else if (n == 0) vantor1_printf(logLevelFault, "display_bitmap_get, remote connection has closed ...\n");
        else vantor1_printf(logLevelFault, "display_bitmap_get, %d of bytes has been read ...\n", int(n));
        return;
    }
}

// A POST to an endpoint that takes GET only: logged, and answered 405.
void refusePost(HttpRequestInfo* r, const char* url) {
    vantor1_printf(logLevelFault, "POST %s\n", url);
    r->allow = "GET, HEAD";
    genHttpHeader(r, HTTP_METHOD_NOT_ALLOWED, HTTP_HTML, HTTP_NO_LENGTH);
}

}  // namespace

void web_remote_keypress_get(const char*, HttpRequestInfo* r, void*) {
    std::string key, token;
    if (webField(r, "key", &key, 100)) {
        webField(r, "token", &token, 40);
        const int code = webInteger(key);
        if (!webTokenValid(token)) vantor1_printf(logLevelFault, "virtual_front_panel: key %d without a live token, dropped\n", code);
        else if (!hardKey(code)) vantor1_printf(logLevelFault, "virtual_front_panel: key %d is no front-panel key, dropped\n", code);
        else if (webInstrument.queueKey) webInstrument.queueKey(char(code));
    }
    // The answer tells the panel page whether the meter is remote (it then
    // takes only Local), also to a request without a key.
    const bool remote = webInstrument.remote != nullptr && webInstrument.remote();
    webReplyHead(r);
    webText(r, "<html>\n<head><title>Virtual Front Panel</title>\n<meta http-equiv=\"pragma\" content=\"no-cache\">\n"
               "</head>\n<body onLoad=\"if (parent!=self) parent.handleResponse('ReloadBitmap',document);\">\n");
    webText(r, remote ? "<span id=\"remote\">remote</span>\n" : "<span id=\"remote\">local</span>\n");
    webText(r, "</body></html>\n");
}

void display_bitmap_get(const char*, HttpRequestInfo* r, void*) {
    std::string persistent;
    webField(r, "persistent", &persistent, 10);
    const std::unique_ptr<uint8_t[]> image(new uint8_t[WEB_SCREEN_BMP_BYTES]);
    if (webInteger(persistent) == 1) streamBitmaps(r, image.get());
    else send_bitmap(r, false, image.get());
}

void get_data_get(const char*, HttpRequestInfo* r, void*) {
    std::string readings, window, count, textOnly;
    if (!webField(r, "window", &window, 100)) {
        vantor1_printf(logLevelFault, "get_data_get: error extract window value\n");
    } else if (!webField(r, "count", &count, 100)) {
        vantor1_printf(logLevelFault, "get_data_get: error extract count value\n");
    } else if (webInteger(window) < 0 || webInteger(window) > 3) {
        vantor1_printf(logLevelFault, "get_data_get: window %d is none of 0 to 3\n", webInteger(window));
    } else {
        const int n = std::min(webInteger(count), READINGS_MAX);
        for (int i = 0; i < n; ++i) {
            char text[READING_TEXT] = {};
            if (webInstrument.reading) webInstrument.reading(webInteger(window), text, sizeof text);
            readings += text;
            readings += "\n";
            taskDelay(sysClkRateGet() / 20);
        }
    }
    if (webField(r, "textOnly", &textOnly, 100) && webInteger(textOnly) != 0) {
        genHttpHeader(r, HTTP_OK, HTTP_TEXT, HTTP_NO_LENGTH);
        httpSend(r, readings.data(), int(readings.size()));
        return;
    }
    webReplyHead(r);
    webText(r, "<html>\n<head><title></title>\n<meta http-equiv=\"pragma\" content=\"no-cache\">\n"
               "<meta http-equiv=\"Expires\" content=\"-1\">\n</head>\n"
               "<body onLoad=\"if (parent!=self) parent.handleResponse('getData', document);\">\n"
               "<textarea id=\"getData\" rows=\"20\" style=\"width: 290px\">");
    webHtml(r, readings);
    webText(r, "</textarea>\n</body></html>\n");
}

void web_remote_keypress_post(const char*, HttpRequestInfo* r, void*) { refusePost(r, "/virtual_front_panel"); }
void display_bitmap_post(const char*, HttpRequestInfo* r, void*) { refusePost(r, "/display.bmp"); }
void get_data_post(const char*, HttpRequestInfo* r, void*) { refusePost(r, "/get_data"); }
