// The status page: the instrument, its serial number and LXI status, and a
// reboot guarded by the web password (taken only from a POST body).
#include <atomic>
#include <string>

#include "src/utils/logging.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_settings.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"

namespace {

// Atomic because pages run in several request tasks, which read it while another may set it.
std::atomic<bool> doReboot{false};   // set once a reboot has started; never cleared

// The password window's opener functions and the reboot's hidden form: the
// entry the window handed over (kept by the frame set) fills "EnterPass"
// just before the post.
constexpr char passwordScripts[] =
    "var pwWindow = null;\n"
    "function keeper() { try { if (parent.isIndex) return parent; } catch (e) {} return window; }\n"
    "function passWordEntered(entry) { keeper().pendingEntry = entry; }\n"
    "function EditConfigPassword(height) {\n"
    "  if (!pwWindow || pwWindow.closed) pwWindow = window.open(\"password.html\", \"password\", "
    "\"menubar=no,scrollbars=no,resizable=yes,status=no,width=300,height=\" + height + "
    "\",screenX=250,screenY=250,left=250,top=250,modal=yes\");\n"
    "  if (pwWindow) { pwWindow.focus(); pwWindow.opener = window; }\n"
    "  return true;\n}\n";

// Replaces the whole status page once a reboot has started. After 35000 ms, the 35 seconds named
// in the text, the script loads index.html into the parent frame. The button calls the same
// resetPage, whose false return cancels the form's own submit.
void rebootingNotice(HttpRequestInfo* r, const std::string& name) {
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title>Rebooting the ");
    webHtml(r, name);
    webText(r, "</title>\n<script type=\"text/javascript\">\n"
               "function resetPage() { parent.location = \"index.html\"; return false; }\n"
               "setTimeout(resetPage, 35000);\n</script>\n</head>\n<body>\n<center>\n"
               "<font face=\"Helvetica, Arial\" size=\"5\" color=\"#336699\"><b>Rebooting your ");
    webHtml(r, name);
    webText(r, "</b></font><br><br>\n<font size=\"4\" color=\"#336699\">The ");
    webHtml(r, name);
    webText(r, " is rebooting. If this page does not refresh after 35 seconds, click &quot;");
    webHtml(r, name + " Home Page");
    webText(r, "&quot;</font>\n<form name=\"rebootwarnForm\" onsubmit=\"return resetPage()\">\n<input type=\"submit\" value=\"");
    webHtml(r, name + " Home Page");
    webText(r, "\" onmouseover=\"window.status='");
    // This lands in a quoted script string within the attribute, so it takes the script escape and
    // not webHtml as above.
    webScript(r, "Return to " + name + " Home Page after reboot");
    webText(r, "'; return true\" onmouseout=\"window.status=''; return true\">\n</form>\n</center>\n</body>\n</html>\n");
}

// The parity of n picks the shading: rows 0 and 2 get data0 (white), row 1 data1 (grey). The label
// is written unescaped and must be fixed text; only the value is escaped.
void row(HttpRequestInfo* r, const char* label, const std::string& value, int n) {
    httpPrintf(r, "<tr><td class=\"property\" width=\"50%%\">%s</td><td class=\"data%d\" width=\"50%%\">", label, n % 2);
    webHtml(r, value);
    webText(r, "</td></tr>\n");
}

}  // namespace

// A reboot takes two posts. The Reboot button opens the password window and sends nothing itself;
// on "pwok" passWordOKed fills HiddenForm with the pending entry and submits it here, where the
// password is checked again. The window's verdict alone therefore starts nothing.
void status_html(const char*, HttpRequestInfo* r, void*) {
    std::string reboot;
    // The order matters: once a reboot has started no password is checked any more, and a post
    // without the Reboot field, such as Refresh, never reaches the check and so cannot be delayed
    // by it.
    if (!doReboot && webPostField(r, "Reboot", &reboot) && webPasswordGiven(r)) {
        vantor1_printf(logLevelFault, "status page: Reboot\n");
        // Set before the task starts, so that requests arriving meanwhile already get the notice.
        doReboot = true;
        startRebootTask();
    }
    const std::string name = getInstName();
    // Tests the flag and not this request's own outcome, so each later visitor gets the notice
    // too, also on a plain GET.
    if (doReboot) {
        rebootingNotice(r, name);
        return;
    }
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n<script type=\"text/javascript\">\nvar tabName = \"status\";\n");
    webText(r, passwordScripts);
    // The field can be emptied right after submit() because the browser gathers the form's values
    // during that call. Clearing it keeps the entry from staying in the page. On "pwcancel" only
    // the window is closed.
    webText(r, "function passWordOKed(pwReturnVal) {\n"
               "  if (pwReturnVal == \"pwok\") {\n"
               "    var k = keeper();\n"
               "    k.webEntry = k.pendingEntry;\n"
               "    document.HiddenForm.EnterPass.value = k.webEntry;\n"
               "    document.HiddenForm.submit();\n"
               "    document.HiddenForm.EnterPass.value = \"\";\n"
               "  }\n"
               "  if (pwWindow && !pwWindow.closed) pwWindow.close();\n}\n");
    // Writes a bare function, so it must come before the script element is closed below.
    webCheckFramesScript(r);
    webText(r, "</script>\n");
    webStyle(r);
    webText(r, "</head>\n<body onload=\"CheckFrames()\">\n<table width=\"450\" cellpadding=\"10\"><tr><td>\n"
               "<span class=\"header\">Your Session status:</span><hr size=\"1\">\n"
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">\n");
    row(r, "Instrument:", name, 0);
    row(r, "Serial Number:", getWebNvProductSerialNumber(), 1);
    row(r, "Status:", getInstLxiStatus(), 0);
    // The visible Reboot form returns false from onsubmit, so it is never posted. Its button is
    // named PwdCheck; the field "Reboot" that the code above looks for exists only in HiddenForm.
    webText(r, "</table><hr size=\"1\">\n<table width=\"100%\"><tr><td>\n"
               "<form name=\"Refresh\" method=\"post\" action=\"status.html\">\n"
               "<input type=\"submit\" name=\"Refresh\" value=\"Refresh\" onmouseover=\"window.status='Refresh displayed "
               "data'; return true\" onmouseout=\"window.status=''; return true\">\n</form>\n</td><td>\n"
               "<form name=\"PwdReboot\" method=\"post\" action=\"status.html\" onsubmit=\"EditConfigPassword(200); return false\">\n"
               "<input type=\"submit\" name=\"PwdCheck\" value=\"Reboot\" onmouseover=\"window.status='");
    webScript(r, "Reboot your " + name);
    webText(r, "'; return true\" onmouseout=\"window.status=''; return true\">\n</form>\n"
               "<form name=\"HiddenForm\" method=\"post\" action=\"status.html\">\n"
               "<input type=\"hidden\" name=\"Reboot\" value=\"Reboot\">\n"
               "<input type=\"hidden\" name=\"EnterPass\" value=\"\">\n</form>\n"
               "</td></tr></table>\n</td></tr></table>\n</body>\n</html>\n");
}


// The POST entry tests the request's origin first, so a form on another site cannot reach the
// reboot.
WEB_PAGE_ENTRIES(status_html)
