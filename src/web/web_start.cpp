/*
 * Builds the server's URL space and then gives the calling task to the HTTP daemon. WebStart
 * registers the file set first, then walks the table and registers two functions under each URL,
 * one for each method. The registered flag keeps a later call from repeating this, so such a call
 * only runs the daemon again. The daemon's return value becomes the task's result.
 */
#include "src/web/web_start.h"

#include "qzl/webserver/http_registry.h"
#include "src/web/lxi_identification.h"
#include "src/web/web_pages.h"
#include "src/web/webdata_table.h"

namespace {

// The URLs are string literals, so their pointers stay valid for as long as the program runs.
struct UrlEntry {
    const char* url;
    HttpFunction get;
    HttpFunction post;
};

// Registered in this order, each URL's GET function before its POST function.
constexpr UrlEntry urlTable[] = {
    {"/home.html", home_html_get, home_html_post},
    {"/index.html", index_html_get, index_html_post},
    {"/modify_config.html", modify_config_html_get, modify_config_html_post},
    {"/navigation.html", navigation_html_get, navigation_html_post},
    {"/password.html", password_html_get, password_html_post},
    {"/status.html", status_html_get, status_html_post},
    {"/top.html", top_html_get, top_html_post},
    {"/view_config.html", view_config_html_get, view_config_html_post},
    {"/help/help.html", help_help_html_get, help_help_html_post},
    {"/lxi/identification", corvaneExtensions_xml_get, corvaneExtensions_xml_post},
    {"/LXIIdentification.xsd", corvaneExtensions_xsd_get, corvaneExtensions_xsd_post},
    {"/virtual_front_panel", web_remote_keypress_get, web_remote_keypress_post},
    {"/display.bmp", display_bitmap_get, display_bitmap_post},
    {"/get_data", get_data_get, get_data_post},
};

bool registered = false;   // the file set and the pages are registered once (WebStart runs in one task)

}  // namespace

int WebStart() {
    if (!registered) {
        registered = true;
        registerHttpFileset(FileInfo);
        for (const UrlEntry& e : urlTable) {
            registerHttpFunction(e.url, e.get, HTTP_GET, nullptr);
            registerHttpFunction(e.url, e.post, HTTP_POST, nullptr);
        }
    }
    return httpDaemon(80);
}
