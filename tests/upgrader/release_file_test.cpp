/*
 * Runs parse_release on small release texts held in memory and checks the Release it returns. A
 * parameterised suite checks which images are selected and which MBAP version is read, a second
 * test checks the optional sha256= digest, and a third compares the whole list of fault texts. The
 * tests look at different fields of the same result, so a line that selects its image in one table
 * may still be reported as a fault in another, as "MBAP" alone is.
 */
#include "upgrader/release_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReleaseCase {
    const char* name;
    std::string text;
    // Codes that are not listed here must come out unselected.
    std::vector<ImageCode> selected;
    // The digits without their V; empty when the version is missing or malformed.
    std::string mb_version;
    bool version_fault;
};

// 64 hex digits spell the 32 bytes of a SHA-256. The string is defined above RELEASE_CASES because
// objects of one source file are initialised in order and the table's last row uses it.
const std::string DIGEST(64, 'a');

// A code counts only in capitals at the very start of a line, so " QVAP" and "qvap" select
// nothing. Blanks or a tab may part MBAP from its version, and neither CR LF nor a missing last LF
// changes the result. A bad version leaves the image selected: "MBAP V01x6" gives {MBAP}, an empty
// mb_version and version_fault true.
const ReleaseCase RELEASE_CASES[] = {
    {"empty", "", {}, "", false},
    {"comments only", "# a comment\n; another\n\n", {}, "", false},
    {"all five", "QVAP\nHREC\nHBRM\nFPAP\nMBAP V0106\n", {QVAP, HREC, HBRM, FPAP, MBAP}, "0106", false},
    {"a leading blank", " QVAP\n", {}, "", false},
    {"lower case", "qvap\n", {}, "", false},
    {"commented code", "#QVAP\n;HREC\n", {}, "", false},
    {"MBAP V1.05", "MBAP V1.05\n", {MBAP}, "1.05", false},
    {"two blanks before the V", "MBAP  V1.05\n", {MBAP}, "1.05", false},
    {"a tab before the V", "MBAP\tV0106\n", {MBAP}, "0106", false},
    {"MBAP alone", "MBAP\n", {MBAP}, "", true},
    {"CR LF", "QVAP\r\nMBAP V1.05\r\n", {QVAP, MBAP}, "1.05", false},
    {"last line without LF", "HREC\nMBAP V0106", {HREC, MBAP}, "0106", false},
    {"acquisition-board codes", "DDSP\nDBRM\nDFAP\nDFRC\n", {DDSP, DBRM, DFAP, DFRC}, "", false},
    {"a version that is no number", "MBAP V01x6\n", {MBAP}, "", true},
    {"digests", "QVAP sha256=" + DIGEST + "\nMBAP V0106 sha256=" + DIGEST + "\n", {QVAP, MBAP}, "0106", false},
};

class ReleaseFile : public testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseFile, SelectsTheCodesAndTheVersion) {
    const auto& c = GetParam();
    Release r = parse_release(c.text);
    // Goes through the codes rather than through c.selected, so an image selected by mistake fails
    // just as a missed one does.
    for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i) {
        bool expected = std::find(c.selected.begin(), c.selected.end(), static_cast<ImageCode>(i)) != c.selected.end();
        EXPECT_EQ(r.images[i].selected, expected) << IMAGE_CODE_NAMES[i];
    }
    EXPECT_EQ(r.mb_version, c.mb_version);
    EXPECT_EQ(r.version_fault, c.version_fault);
}

// gtest wants generated names unique and made of letters, digits and underscores, so "MBAP V1.05"
// becomes MBAP_V1_05. Two rows whose names differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseFile, testing::ValuesIn(RELEASE_CASES), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

struct DigestCase {
    std::string line;
    ImageCode code;
    bool has_digest;
    bool bad_digest;
};

TEST(ReleaseFile, ReadsTheDigestAfterTheCodeOrTheVersion) {
    // Lower-case digits in the first half and capitals in the second, so both spellings are read.
    // The ends 00 and FF show that bytes 0 and 31 are stored in the order written.
    const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    // The two bad digests are one of 62 digits and one of 64 characters ending in "zz". Both leave
    // the image selected and its digest empty but set bad_digest, which image_fault answers with a
    // message of its own.
    const DigestCase cases[] = {
        {"QVAP sha256=" + hex, QVAP, true, false},
        {"MBAP V0106 sha256=" + hex, MBAP, true, false},
        {"FPAP", FPAP, false, false},
        {"HREC sha256=" + hex.substr(2), HREC, false, true},
        {"HREC sha256=" + hex.substr(0, 62) + "zz", HREC, false, true},
    };
    for (const auto& c : cases) {
        Release r = parse_release(c.line + "\n");
        EXPECT_TRUE(r.images[c.code].selected) << c.line;
        EXPECT_EQ(r.images[c.code].digest.has_value(), c.has_digest) << c.line;
        EXPECT_EQ(r.images[c.code].bad_digest, c.bad_digest) << c.line;
        if (c.has_digest) {
            EXPECT_EQ((*r.images[c.code].digest)[0], 0x00);
            EXPECT_EQ((*r.images[c.code].digest)[31], 0xFF);
        }
    }
    // The version is its word alone, the digest after it apart.
    EXPECT_EQ(parse_release("MBAP V0106 sha256=" + hex + "\n").mb_version, "0106");
}

// What is wrong with a release file, each fault with its line; a sound file
// has none.
TEST(ReleaseFile, NamesEachFaultWithItsLine) {
    struct Case {
        const char* name;
        std::string text;
        // Compared as a whole, so the number of faults and their order count too.
        std::vector<std::string> faults;
    };
    const std::string none = "no image is named (one image code a line: QVAP, HBRM, ...)";
    const Case cases[] = {
        {"sound", "# release\nQVAP sha256=" + DIGEST + "\n\nMBAP V0106\n", {}},
        {"blank lines and comments around a code", "\n  \n;x\nFPAP\n", {}},
        {"empty", "", {none}},
        {"comments only", "# a comment\n", {none}},
        {"random text", "hello\n\x01\x02\n", {"line 1: no image code", "line 2: no image code", none}},
        {"a code run into a word", "QVAPX\nFPAP\n", {"line 1: no image code"}},
        {"MBAP without a version", "MBAP\n", {"line 1: the MBAP line has no version (MBAP V<version>)"}},
        {"MBAP with an empty version", "QVAP\nMBAP V\n", {"line 2: the MBAP line has no version (MBAP V<version>)"}},
        {"a short digest", "HREC sha256=" + DIGEST.substr(2) + "\n", {"line 1: sha256= takes 64 hex digits"}},
        {"a code twice", "FPAP\nQVAP\nFPAP\n", {"line 3: FPAP named a second time"}},
        {"MBAP twice", "MBAP V0105\nMBAP V0106\n", {"line 2: MBAP named a second time"}},
        {"a word after a code", "QVAP extra\n", {"line 1: 'extra' after QVAP: only sha256=<digest> may follow"}},
        {"a word before the digest", "FPAP note sha256=" + DIGEST + "\n",
         {"line 1: 'note' after FPAP: only sha256=<digest> may follow"}},
        {"a word after the version", "MBAP V0106 new\n",
         {"line 1: 'new' after MBAP: only V<version> and sha256=<digest> may follow"}},
        {"a second digest", "HBRM sha256=" + DIGEST + " sha256=" + DIGEST + "\n", {"line 1: a second sha256="}},
        {"a version that is no number", "MBAP Vabc\n", {"line 1: the version Vabc is no number"}},
        {"a version ending in a dot", "MBAP V1.\n", {"line 1: the version V1. is no number"}},
        {"two versions", "MBAP V0106 V0107\n", {"line 1: a second version (V0107)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_release(c.text).faults, c.faults) << c.name;
}

}  // namespace
