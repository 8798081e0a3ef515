// The frame set, its banner and navigation bar, and the welcome page (which
// also switches the identification indicator, by its form's post only).
#include <string>

#include "src/utils/logging.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_settings.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"
#include "src/web/web_services.h"
#include "src/web/webdata_table.h"

namespace {

// chosen: the maker's pages behind the banner's links, and its support address.
const std::string makerUrl = WEB_MAKER_URL;
const std::string supportUrl = makerUrl + "/support";
const std::string productsUrl = makerUrl + "/products/power-meters";
constexpr char SUPPORT_MAIL[] = "support@corvane.com";
constexpr char LXI_SITE[] = "http://www.lxistandard.org";

void bannerLink(HttpRequestInfo* r, const std::string& address, const char* label) {
    webText(r, "<a href=\"javascript:openBrowserWindow('");
    webScript(r, address);
    webText(r, "')\">");
    webText(r, label);
    webText(r, "</a>");
}

struct Tab {
    const char* name;
    const char* image;
    bool selectable;
};
constexpr Tab tabs[] = {
    {"welcome", "welcome", true}, {"getconnected", "connected", false}, {"remote", "remote", true},
    {"config", "config", true},   {"getimage", "image", true},          {"getdata", "data", true},
    {"status", "status", true},   {"help", "help", false},
};

struct Entry {
    const char* tab;
    const char* action;   // the link's address
    const char* alt;      // alternative text; "%s" takes the instrument name
    bool nameAfter;       // the instrument name follows the text
};
constexpr Entry entries[] = {
    {"welcome", "home.html\" target=\"content", "Welcome to the Web Interface for your ", true},
    {"remote", "javascript:loadRemoteControl()", "Access your Instrument", false},
    {"config", "javascript:loadConfig()", "View and Modify the Configuration of your ", true},
    {"getimage", "javascript:getImage()", "Capture the Current %s Display", false},
    {"getdata", "javascript:getData()", "Capture and Display the Current Data in a Table", false},
    {"status", "javascript:getStatus()", "Display the Status of the Current Session", false},
    {"help", "javascript:getHelp()", "Help with this Web Interface", false},
};

std::string entryAlt(const Entry& e, const std::string& name) {
    std::string alt = e.alt;
    const std::size_t at = alt.find("%s");
    if (at != std::string::npos) alt.replace(at, 2, name);
    if (e.nameAfter) alt += name;
    return alt;
}

void tableRow(HttpRequestInfo* r, const char* label, const std::string& value, int row) {
    httpPrintf(r, "<tr><td class=\"property\" width=\"45%%\">%s</td><td class=\"data%d\">", label, row % 2);
    webHtml(r, value);
    webText(r, "</td></tr>\n");
}

// The identification switch, taken from the welcome page's own post only
// (a page of another site gets 403 before this): an address asking it, such as
// a foreign page's image, changes nothing and is logged.
void switchIdentification(const HttpRequestInfo* r) {
    std::string identify;
    if (!webPostField(r, "IdentifyOn", &identify)) {
        if (webField(r, "IdentifyOn", &identify))
            vantor1_printf(logLevelFault, "web: IdentifyOn in the address of /home.html, not taken (the page posts it)\n");
        return;
    }
    if (webInteger(identify) == 1) {
        if (webInstrument.identifyOn) webInstrument.identifyOn();
    } else if (webInstrument.identifyOff) {
        webInstrument.identifyOff();
    }
}

}  // namespace

void index_html(const char*, HttpRequestInfo* r, void*) {
    webReplyHead(r);
    webText(r, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\">\n<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n<title>");
    webHtml(r, "LXI - Corvane Technologies - " + getWebNvFriendlyName() + " - " + getInstDescription());
    webText(r, "</title>\n<script type=\"text/javascript\">\n"
               "function isIndex() { return true; }\n"
               "// The web password as the password window handed it over: kept in this\n"
               "// page's memory for the session, never in a page's text or address.\n"
               "var webEntry = \"\", pendingEntry = \"\";\n"
               "</script>\n</head>\n"
               "<frameset rows=\"82,*\" frameborder=\"0\" border=\"0\" framespacing=\"0\">\n"
               " <frame name=\"top\" src=\"top.html\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" "
               "noresize frameborder=\"0\">\n"
               " <frameset cols=\"128,*\" frameborder=\"0\" border=\"0\" framespacing=\"0\">\n"
               "  <frame name=\"navigation\" src=\"navigation.html\" marginwidth=\"0\" marginheight=\"0\" "
               "scrolling=\"no\" noresize frameborder=\"0\">\n"
               "  <frame name=\"content\" src=\"home.html\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"auto\" "
               "frameborder=\"0\">\n"
               " </frameset>\n</frameset>\n</html>\n");
}

void top_html(const char*, HttpRequestInfo* r, void*) {
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n<style type=\"text/css\">\n"
               "body { margin: 0; font-family: Arial; font-size: 11px; }\n"
               "a { color: #ffffff; }\n"
               ".blue { color: #ffffff; background: #336699; }\n"
               ".gray { color: #ffffff; background: #666666; }\n"
               ".red { color: #000000; background: #ffcccc; border: 1px solid #ff0000; }\n"
               "</style>\n<script type=\"text/javascript\">\n"
               "function openBrowserWindow(url) {\n"
               "  window.open(url, \"out\", \"toolbar=yes,location=yes,menubar=yes,scrollbars=yes,resizable=yes,"
               "width=640,height=400,screenX=150,screenY=150,left=150,top=150\");\n}\n"
               "</script>\n</head>\n<body>\n"
               "<table width=\"100%\" height=\"82\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\">\n"
               "<tr class=\"gray\" height=\"20\"><td><noscript><span class=\"red\"><b>JavaScript Required!</b>"
               "</span></noscript></td>\n<td colspan=\"2\" align=\"right\">");
    webText(r, "<a href=\"mailto:");
    webHtml(r, SUPPORT_MAIL);
    webText(r, "\">Email Support</a> | ");
    bannerLink(r, supportUrl, "Corvane Support");
    webText(r, " | ");
    bannerLink(r, productsUrl, "Products");
    webText(r, " | ");
    bannerLink(r, makerUrl, "Corvane");
    webText(r, "&nbsp;</td></tr>\n<tr height=\"60\"><td width=\"230\" class=\"blue\"><img src=\"image/corvane.gif\" "
               "width=\"230\" height=\"60\" alt=\"Corvane\"></td>\n"
               "<td class=\"blue\" width=\"350\" align=\"center\" style=\"font-size: 28px\">");
    webHtml(r, getInstDescriptionTitle());
    webText(r, "</td>\n<td class=\"blue\" align=\"right\"><img src=\"image/web-enable.gif\" width=\"234\" "
               "height=\"60\" alt=\"Another Web-Enabled Instrument\"></td></tr>\n"
               "<tr class=\"blue\" height=\"2\"><td colspan=\"3\"><img src=\"image/filltrans.gif\" height=\"2\" "
               "width=\"1\" alt=\"\"></td></tr>\n</table>\n</body>\n</html>\n");
}

void navigation_html(const char*, HttpRequestInfo* r, void*) {
    const std::string name = getInstName();
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n<link rel=\"stylesheet\" href=\"style.css\" type=\"text/css\" title=\"WebEnabled\">\n"
               "<script type=\"text/javascript\" src=\"tabstrip.html\"></script>\n"
               "<script type=\"text/javascript\">\nvar strip = new TabStrip();\n");
    for (const Tab& t : tabs)
        httpPrintf(r, "strip.add(\"%s\", \"navbar/%s.gif\", \"navbar/%s-over.gif\", \"navbar/%s-down.gif\", %s);\n",
                   t.name, t.image, t.image, t.image, t.selectable ? "TAB_SELECTABLE" : "TAB_DOIT");
    webText(r, "strip.selected = \"welcome\";\n"
               "function content() { return parent.frames[\"content\"]; }\n"
               "function UpdateTabs() {\n"
               "  var c = content(), name = \"welcome\";\n"
               "  try { if (c && c.tabName) name = c.tabName; } catch (e) {}\n"
               "  strip.click(name);\n}\n"
               "function loadRemoteControl() { content().location = \"main.html\"; }\n"
               "function loadConfig() { content().location = \"view_config.html\"; }\n"
               "function getImage() { content().location = \"display.bmp\"; }\n"
               "function getData() { content().location = \"get_data.html\"; }\n"
               "function getStatus() { content().location = \"status.html\"; }\n"
               "var helpWindow = null;\n"
               "function getHelp() {\n"
               "  var c = content();\n"
               "  try { if (c && c.getHelp) { c.getHelp(); return; } } catch (e) {}\n"
               "  if (!helpWindow || helpWindow.closed) helpWindow = window.open(\"help/help.html\", \"help\");\n"
               "  if (helpWindow) helpWindow.focus();\n}\n"
               "</script>\n</head>\n<body bgcolor=\"#336699\" onload=\"UpdateTabs()\">\n"
               "<table width=\"120\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\">\n");
    bool first = true;
    for (const Entry& e : entries) {
        httpPrintf(r, "<tr><td><img src=\"navbar/bluebar.gif\" width=\"2\" height=\"%d\" alt=\"\"></td></tr>\n",
                   first ? 15 : 10);
        const std::string alt = entryAlt(e, name);
        httpPrintf(r, "<tr><td><a href=\"%s\" onmouseover=\"strip.over('%s'); window.status='", e.action, e.tab);
        webScript(r, alt);
        httpPrintf(r, "'; return true\" onmouseout=\"strip.out('%s'); window.status=''; return true\" "
                      "onclick=\"strip.click('%s')\"><img name=\"%s\" id=\"tab_%s\" src=\"navbar/%s.gif\" width=\"120\" "
                      "border=\"0\" alt=\"",
                   e.tab, e.tab, e.tab, e.tab,
                   e.tab == std::string("getimage") ? "image"
                   : e.tab == std::string("getdata") ? "data"
                                                       : e.tab);
        webHtml(r, alt);
        webText(r, "\"></a></td></tr>\n");
        if (first) webText(r, "<tr><td height=\"30\"></td></tr>\n");
        first = false;
    }
    httpPrintf(r, "</table>\n<p align=\"center\"><a href=\"%s\" target=\"_top\"><img src=\"image/lxi.jpg\" "
                  "width=\"100\" height=\"70\" border=\"0\" alt=\"LXI Compliant\"></a></p>\n</body>\n</html>\n",
               LXI_SITE);
}

void home_html(const char*, HttpRequestInfo* r, void*) {
    switchIdentification(r);
    const bool identifying = webInstrument.identifyState && webInstrument.identifyState();
    const std::string name = getInstName();
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n<script type=\"text/javascript\">\nvar tabName = \"welcome\";\n"
               "function toggleAdvanced() {\n"
               "  var t = document.getElementById(\"advanced\"), a = document.getElementById(\"arrow\");\n"
               "  var hidden = t.style.display == \"none\";\n"
               "  t.style.display = hidden ? \"\" : \"none\";\n"
               "  a.src = hidden ? \"image/up.gif\" : \"image/down.gif\";\n"
               "  return false;\n}\n"
               "function arrowOver(on) {\n"
               "  var a = document.getElementById(\"arrow\"), shown = document.getElementById(\"advanced\").style.display != \"none\";\n"
               "  a.src = \"image/\" + (shown ? \"up\" : \"down\") + (on ? \"-over\" : \"\") + \".gif\";\n}\n"
               "</script>\n");
    webStyle(r);
    webText(r, "<style type=\"text/css\">\n"
               "button.link { background: none; border: 0; padding: 0; color: #003399; text-decoration: underline; "
               "cursor: pointer; font: inherit; }\n</style>\n");
    webText(r, "</head>\n<body onload=\"document.getElementById('advanced').style.display='none'\">\n"
               "<form name=\"homeForm\" method=\"post\" action=\"home.html\">\n"
               "<table cellpadding=\"10\"><tr><td>\n<span class=\"header\">Welcome to your</span><br>\n"
               "<img src=\"image/line-heading.gif\" width=\"296\" height=\"4\" alt=\"\"><br>\n"
               "<span class=\"headerbold\">Web-Enabled ");
    webHtml(r, name);
    webText(r, "</span>\n</td></tr></table>\n<table cellpadding=\"10\"><tr><td valign=\"top\">\n<span class=\"header\">"
               "Information about this Web-Enabled ");
    webHtml(r, name);
    webText(r, ":</span><hr size=\"1\">\n<table width=\"420\" cellspacing=\"0\" cellpadding=\"3\" id=\"info\">\n");
    const std::string address = getWebCurIPAddress();
    tableRow(r, "Instrument:", name, 0);
    tableRow(r, "Manufacturer:", "Corvane Technologies", 1);
    tableRow(r, "Serial Number:", getWebNvProductSerialNumber(), 0);
    tableRow(r, "Description:", getWebNv_FriendlyName(), 1);
    tableRow(r, "DNS Hostname:", getInstHostname(), 0);
    tableRow(r, "IP Address:", address, 1);
    tableRow(r, "VISA TCPIP Connect String:", "TCPIP::" + address + "::inst0::INSTR", 0);
    webText(r, "</table>\n</td><td valign=\"top\" align=\"center\"><img src=\"image/instrumentImage.gif\" width=\"240\" alt=\"");
    webHtml(r, name);
    httpPrintf(r, "\"><br>\n<button type=\"submit\" class=\"link\" id=\"identify\" name=\"IdentifyOn\" value=\"%s\">"
                  "Turn %s Front Panel Identification Indicator</button>\n</td></tr></table>\n",
               identifying ? "0" : "1", identifying ? "Off" : "On");
    webText(r, "<table cellpadding=\"10\"><tr><td>\n<a href=\"#\" onclick=\"return toggleAdvanced()\" "
               "onmouseover=\"arrowOver(true)\" onmouseout=\"arrowOver(false)\"><img id=\"arrow\" src=\"image/down.gif\" "
               "border=\"0\" alt=\"Click to show or hide Advanced Information\"></a>\n"
               "<a href=\"#\" class=\"headers\" onclick=\"return toggleAdvanced()\">Advanced Information about this "
               "Web-Enabled ");
    webHtml(r, name);
    webText(r, ": </a><hr size=\"1\">\n<table width=\"420\" cellspacing=\"0\" cellpadding=\"3\" id=\"advanced\">\n");
    tableRow(r, "Firmware Revision:", getInstFirmwareRevision(), 0);
    tableRow(r, "Firmware Date:", getInstDateTime(), 1);
    tableRow(r, "Ethernet (MAC) Address:", getInstMacAdd(), 0);
    tableRow(r, "SCPI TCPIP Socket Port:", "5025", 1);
    tableRow(r, "SCPI Telnet Port:", "5024", 0);
    tableRow(r, "VISA USB Connect String:", "USB::" + getWebUsbAddress() + "::0::INSTR", 1);
    tableRow(r, "GPIB Address:", getWebNvGPIBAddress(), 0);
    tableRow(r, "LXI Class:", "C", 1);
    tableRow(r, "LXI Version:", "1.2", 0);
    webText(r, "</table>\n<p class=\"text\">Use the navigation bar on the left to access your ");
    webHtml(r, name);
    webText(r, " and related information.</p>\n</td></tr></table>\n</form>\n</body>\n</html>\n");
}

WEB_PAGE_ENTRIES(index_html)
WEB_PAGE_ENTRIES(top_html)
WEB_PAGE_ENTRIES(navigation_html)
WEB_PAGE_ENTRIES(home_html)
