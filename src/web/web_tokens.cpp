/*
 * Hands out random hex tokens and checks them against a small fixed table that both calls share
 * under one lock. Issuing fills a free or expired slot, or else overwrites the one used longest
 * ago; a successful check renews the slot's time.
 */
#include "src/web/web_tokens.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/kernel.h"

namespace {

struct Token {
    std::string text;
    uint64_t lastUse = 0;   // kernel ticks
};

std::mutex tokensLock;   // guards `tokens`
std::array<Token, WEB_TOKENS_LIVE> tokens;

uint64_t idleTicks() { return uint64_t(WEB_TOKEN_IDLE_S) * uint64_t(sysClkRateGet()); }

bool live(const Token& t, uint64_t now) { return !t.text.empty() && now - t.lastUse < idleTicks(); }

std::string randomText() {
    unsigned char bits[16] = {};
    // getrandom may return fewer bytes than asked, or an error when interrupted, so only the bytes
    // obtained count.
    for (std::size_t got = 0; got < sizeof bits;) {
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n > 0) got += std::size_t(n);
    }
    char text[33];
    // Size 3 covers two digits and a 0 that the next pair overwrites; the last 0 lands at
    // text[32].
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", bits[i]);
    return text;
}

}  // namespace

std::string webIssueToken() {
    const std::string text = randomText();
    const uint64_t now = tickGet64();
    std::lock_guard<std::mutex> guard(tokensLock);
    Token* slot = &tokens[0];
    for (Token& t : tokens) {
        if (!live(t, now)) {
            slot = &t;
            break;
        }
        if (t.lastUse < slot->lastUse) slot = &t;
    }
    slot->text = text;
    slot->lastUse = now;
    return text;
}

bool webTokenValid(const std::string& token) {
    if (token.size() != 32) return false;
    const uint64_t now = tickGet64();
    std::lock_guard<std::mutex> guard(tokensLock);
    for (Token& t : tokens) {
        if (!live(t, now) || t.text != token) continue;
        t.lastUse = now;
        return true;
    }
    return false;
}

void webTokensReset() {
    std::lock_guard<std::mutex> guard(tokensLock);
    for (Token& t : tokens) t = Token{};
}
