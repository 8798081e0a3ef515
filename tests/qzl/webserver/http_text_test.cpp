// The server's text helpers as tables: form arguments, wildcard patterns,
// Base64 and the escaping of inserted values.
#include <gtest/gtest.h>

#include <string>

#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"

namespace {

TEST(ExtractValue, FindsDecodesAndBoundsTheValue) {
    struct Case {
        const char* args;
        const char* name;
        int size;
        int result;
        const char* value;
    };
    const Case cases[] = {
        {"a=1&bb=22&c=3", "bb", 32, 0, "22"},
        {"a=1&bb=22", "b", 32, 1, ""},                    // only the start of another key
        {"a=1&bb=22", "BB", 32, 1, ""},                   // case matters
        {"name=\"quoted\"", "name", 32, 0, "quoted"},
        {"name=\"", "name", 32, 0, "\""},                 // one quote alone stays
        {"x=abcdefgh", "x", 4, 0, "abc"},                 // as much as fits before the zero
        {"x=a+b%41%2b", "x", 32, 0, "a bA+"},
        {"x=50%", "x", 32, 0, "50"},                      // a cut escape ends the decoding
        {"x=1%4", "x", 32, 0, "1"},
        {"nokey&b=2", "b", 32, 1, ""},                    // a pair without "=" hides the next
        {"a=1&nokey&c=3", "c", 32, 1, ""},
        {"a=1", "c", 32, 1, ""},
        {"", "a", 32, 1, ""},
        {"a=", "a", 32, 0, ""},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        EXPECT_EQ(extractValue(c.args, c.name, out, c.size), c.result) << c.args << " " << c.name;
        EXPECT_STREQ(out, c.value) << c.args << " " << c.name;
    }
}

TEST(Wildcards, MatchTheFirstPlaceOfEachRun) {
    struct Case {
        const char* text;
        const char* pattern;
        int result;
    };
    const Case cases[] = {
        {"/a/page.html", "*.html", 0},
        {"/a/page.html.bak", "*.html", 1},
        {"/x.gif.gif", "*.gif", 1},          // the first ".gif" is taken
        {"/data.bin", "*.*", 0},
        {"/nodot", "*.*", 1},
        {"/a:b", "/a:b", 1},                 // a colon never matches
        {"/index.html", "/index.html", 0},
        {"/index.htm", "/index.html", 1},
        {"/dir/anything", "/dir/*", 0},
        {"/dir", "/dir/*", 1},
        {"/x.txt", "*.txt more", 0},         // the pattern ends at a space
    };
    for (const Case& c : cases) EXPECT_EQ(wildcardItemMatch(c.text, c.pattern), c.result) << c.text << " " << c.pattern;
    EXPECT_EQ(wildcardMatch("/x.gif", " *.html\t*.gif"), 0);
    EXPECT_EQ(wildcardMatch("/x.png", "*.html *.gif"), 1);
}

TEST(Base64, RoundTripsEveryDigitTheAlphabetHas) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    const Case cases[] = {
        {"user:pass", "dXNlcjpwYXNz"},
        {"\xfb\xff\xbf", "+/+/"},            // "+" and "/" digits
        {"a?>~:x", "YT8+fjp4"},
        {"ab", "YWI="},
        {"a", "YQ=="},
    };
    for (const Case& c : cases) {
        char encoded[64];
        const int n = encodeBase64(encoded, reinterpret_cast<const unsigned char*>(c.plain.data()),
                                   int(c.plain.size()), sizeof encoded);
        EXPECT_EQ(std::string(encoded), c.encoded);
        EXPECT_EQ(n, int(c.encoded.size()) + 1);
        unsigned char decoded[64] = {};
        const int m = decodeBase64(decoded, c.encoded.c_str(), int(c.encoded.size()), sizeof decoded);
        // Padding decodes as zero bytes of the last group.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), c.plain.size()), c.plain);
        EXPECT_EQ(m, int((c.encoded.size() / 4) * 3));
    }
    unsigned char small[4] = {};
    EXPECT_EQ(decodeBase64(small, "dXNlcjpwYXNz", 12, 4), 3);   // only whole groups that fit
    unsigned char skipped[8] = {};
    EXPECT_EQ(decodeBase64(skipped, "dX N\nlcj", 8, 8), 3);     // other characters are skipped
}

TEST(Escaping, NoInsertedValueOpensMarkupOrADirective) {
    struct Case {
        std::string (*escape)(const std::string&);
        std::string in, out;
    };
    const Case cases[] = {
        {httpEscapeHtml, "50% & <x>", "50% &amp; &lt;x&gt;"},
        {httpEscapeHtml, "<!--#include file=\"m\"-->", "&lt;!--#include file=&quot;m&quot;--&gt;"},
        {httpEscapeHtml, "it's", "it&#39;s"},
        {httpEscapeXml, "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
        {httpEscapeXml, std::string("x\x01y"), "xy"},
        {httpEscapeScript, "a\"b'c\\<d>", "a\\x22b\\x27c\\x5c\\x3cd\\x3e"},
        {httpEscapeScript, "100%", "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.escape(c.in), c.out) << c.in;
}

TEST(Strings, CaseBlindAndBoundedSearches) {
    EXPECT_EQ(strncmpi("GETX", "get", 3), 0);
    EXPECT_NE(strncmpi("PUX", "put", 3), 0);
    EXPECT_LT(strncmpi("a", "b", 1), 0);
    const char text[] = "abcdef";
    EXPECT_EQ(strnstr(text, "cd", 3), text + 2);
    EXPECT_EQ(strnstr(text, "ef", 3), nullptr);
    EXPECT_EQ(strnchr(text, 'e', 4), nullptr);
    EXPECT_EQ(strnchr(text, 'e', 5), text + 4);
}

}  // namespace
