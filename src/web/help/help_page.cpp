// The help page the navigation bar falls back on: page help and the user's
// guide are not served here.
#include <string>

#include "src/web/config/web_identity.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"

void help_help_html(const char*, HttpRequestInfo* r, void*) {
    const std::string name = getInstName();
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title>");
    webHtml(r, "Web-Enabled " + name + " Help");
    webText(r, "</title>\n<link rel=\"stylesheet\" href=\"../style.css\" type=\"text/css\" title=\"WebEnabled\">\n"
               "<style type=\"text/css\">\nbody { margin: 0; background: #ffffff; font-family: Verdana, Arial, "
               "Helvetica, sans-serif; font-size: 12px; }\na { color: #003399; }\n.largeFont { font-size: x-large; }\n"
               "</style>\n</head>\n<body>\n<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\">\n"
               "<tr height=\"10\" bgcolor=\"#cccccc\"><td colspan=\"3\"></td></tr>\n"
               "<tr bgcolor=\"#336699\"><td><img src=\"../image/corvane.gif\" width=\"230\" height=\"60\" alt=\"Corvane\"></td>\n"
               "<td width=\"270\" align=\"center\" class=\"largeFont\" style=\"color: #ffffff\">");
    webHtml(r, name);
    webText(r, "</td>\n<td align=\"right\"><img src=\"../image/web-enable.gif\" width=\"234\" height=\"60\" "
               "alt=\"Another Web-Enabled Instrument\"></td></tr>\n"
               "<tr height=\"2\" bgcolor=\"#336699\"><td colspan=\"3\"><img src=\"../image/filltrans.gif\" height=\"2\" "
               "alt=\"\"></td></tr>\n<tr><td colspan=\"3\" style=\"padding: 10px\">\n"
               "<p><b>Help specific to the requested web page is not currently available.</b></p>\n<p><b>");
    webHtml(r, "The " + name + getInstDescription() + " User's Guide is not available through this interface." +
                   " Please check the corvane website.");
    webText(r, "</b></p>\n</td></tr>\n</table>\n</body>\n</html>\n");
}

WEB_PAGE_ENTRIES(help_help_html)
