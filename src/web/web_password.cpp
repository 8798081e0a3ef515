// The password window: checks the entry posted to it and reports the
// verdict to the page that opened it.  The entry itself goes to the opener
// from the form before it is sent (passWordEntered) and never appears in a
// page; with "pwok" the opener gets a key token for the front panel.
#include <string>

#include "src/web/config/web_settings.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"
#include "src/web/web_tokens.h"

// Serves the window in its three states: opened without an entry, posted with a wrong one, posted
// with the correct one. The form posts back to this same page, and the states differ in the token
// and in what the script function Loaded does when the page loads.
void password_html(const char*, HttpRequestInfo* r, void*) {
    bool given = false;
    // Runs before any output, because its verdict shapes the script below and a wrong entry puts
    // the reply on delay.
    const bool correct = webPasswordGiven(r, &given);
    // A token is issued only for a correct entry, so opening the window or guessing wrong creates
    // none.
    const std::string token = correct ? webIssueToken() : std::string();
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title>Enter Password</title>\n<style type=\"text/css\">\n"
               "body { background: #cccccc; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 12px; }\n"
               "a { color: #003399; }\n</style>\n<script type=\"text/javascript\">\n"
               "function opened() { return window.opener && !window.opener.closed; }\n"
               "function invalidPass() { alert(\"Password not correct. Please re-submit or Cancel\"); }\n"
               "function PasswordCancel() { if (opened() && window.opener.passWordOKed) window.opener.passWordOKed(\"pwcancel\"); window.close(); }\n"
               "function PasswordOK() {\n"
               "  if (opened() && window.opener.passWordOKed) window.opener.passWordOKed(\"pwok\", \"");
    // Fills the string argument whose opening quote ends the text above, hence the script escape.
    webScript(r, token);
    // HandOver runs on submit, before the verdict is known, so the opener can only hold the entry
    // as pending until "pwok" arrives. The try block and the final true let the post go ahead even
    // when the opener cannot be reached.
    webText(r, "\");\n  window.close();\n}\n"
               "function HandOver() {\n"
               "  var entry = document.passForm.EnterPass.value;\n"
               "  try { if (opened() && window.opener.passWordEntered) window.opener.passWordEntered(entry); } catch (e) {}\n"
               "  return true;\n}\n"
               "function Loaded() {\n");
    // With a correct entry the window reports to its opener and closes itself as soon as it has
    // loaded; otherwise it stays open for another try.
    if (correct) webText(r, "  PasswordOK();\n");
    else if (given) webText(r, "  invalidPass();\n  document.passForm.EnterPass.focus();\n");
    else webText(r, "  document.passForm.EnterPass.focus();\n");
    webText(r, "}\n</script>\n</head>\n<body onload=\"Loaded()\">\n"
               "<form name=\"passForm\" method=\"post\" action=\"password.html\" onsubmit=\"return HandOver()\">\n"
               "<table width=\"70%\" align=\"center\">\n"
               "<tr><td colspan=\"2\" align=\"center\"><span style=\"font-size: 16px; font-weight: bold\">Enter Password"
               "</span>");
    if (isDefaultPassword()) webText(r, "<br><i>The password is still the factory default.</i>");
    // The maxlength of 10 matches the ten characters webPasswordGiven keeps.
    webText(r, "</td></tr>\n<tr><td style=\"color: #ffffff; background: #336699\"><b>Password</b></td>"
               "<td><input type=\"password\" name=\"EnterPass\" size=\"10\" maxlength=\"10\" value=\"\"></td></tr>\n"
               "<tr><td colspan=\"2\" align=\"center\"><input type=\"submit\" name=\"Submit\" value=\"Submit\"> "
               "<input type=\"button\" name=\"Cancel\" value=\"Cancel\" onclick=\"PasswordCancel()\"></td></tr>\n"
               "</table>\n</form>\n<p align=\"center\"><img src=\"image/lxi.jpg\" width=\"93\" height=\"63\" alt=\"LXI\"></p>\n"
               "</body>\n</html>\n");
}

// A GET reaches the page as well, but an EnterPass in its query is ignored.
WEB_PAGE_ENTRIES(password_html)
