// The tokens the password page issues with "pwok": the virtual front panel
// sends its keys only with a live one.  128 random bits as 32 hex digits,
// kept in RAM only; a token ends after WEB_TOKEN_IDLE_S without use, and
// at most WEB_TOKENS_LIVE live at once (a new one ends the longest unused).
#pragma once

#include <string>

constexpr int WEB_TOKEN_IDLE_S = 600;   // chosen
constexpr int WEB_TOKENS_LIVE = 4;      // chosen

std::string webIssueToken();
// True (and the token's idle time starts again) for a live token.
bool webTokenValid(const std::string& token);
// Forgets every token (tests).
void webTokensReset();
