// The SSI scanner and the directives it runs, on a request whose socket is
// one end of a socket pair: what the client would read is what the other
// end holds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"

namespace {

// The fixture builds a request by hand with its header marked as already sent, so only page text
// reaches the socket. A test passes its page to written(), which feeds the scanner, ends the
// stream and returns what arrived at the other end. That shutdown is final, so a request serves
// one written() call, and the table tests tear down and set up again before each case.
class SsiScanner : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("duo_ssi_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "tffs" / "www");
        hostSetStateDir(dir_.string());
        httpRegistryReset();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
        std::memset(&request_, 0, sizeof request_);
        request_.inputSock = pair_[0];
        request_.majorVersion = 1;
        request_.headerGenerated = 1;
        request_.parseSSI = 1;
        request_.request = HTTP_GET;
        std::strcpy(url_, "/page.html");
        // Both pointers refer to url_ itself, so a test changes the request's address by writing
        // into that buffer, within its 64 bytes.
        request_.url = request_.originalUrl = url_;
    }
    void TearDown() override {
        freeLocalSSI(&request_);
        ::close(pair_[0]);
        ::close(pair_[1]);
        httpRegistryReset();
        std::filesystem::remove_all(dir_);
    }

    // Each piece is one httpWrite, so a test decides where the scanner's input is split. Nothing
    // is read until all is written, so the output must fit in the socket's buffer. The shutdown
    // gives the read loop its end of file; without it the last read would block.
    std::string written(const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces) httpWrite(&request_, p.data(), int(p.size()));
        httpFlush(&request_);
        ::shutdown(pair_[0], SHUT_WR);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pair_[1], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
        return out;
    }

    void writeFile(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // on disk before a page includes it.
        std::ofstream(dir_ / "tffs" / "www" / name) << text;
    }

    std::filesystem::path dir_;
    int pair_[2] = {-1, -1};
    HttpRequestInfo request_{};
    char url_[64];
};

TEST_F(SsiScanner, PassesMarkupAndRunsOnlyWholeDirectives) {
    struct Case {
        std::vector<std::string> pieces;
        std::string out;
    };
    // 5 + 200 + 3 = 208 characters, well formed but for its length.
    const std::string longCandidate = "<!--#" + std::string(200, 'x') + "-->";
    const std::vector<Case> cases = {
        {{"<b>bold</b>"}, "<b>bold</b>"},
        {{"<!-- a comment -->"}, "<!-- a comment -->"},
        {{"v <!--#httpVersion--> end"}, "v 2.03 end"},
        {{"a<!--#nosuch-->b"}, "ab"},
        {{"<!--#httpVersion--->x-->y"}, "y"},     // three dashes and ">" do not close it
        {{"end<"}, "end"},                         // a lone "<" at the end is lost
        {{"<", "a", "b"}, "<ab"},
        {{"<!--#http", "Version-->"}, "2.03"},     // a directive across two writes
        {{"<<!--#httpVersion-->"}, "<2.03"},
        {{longCandidate}, longCandidate},          // too long for a directive: plain text
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once, so the teardown comes first; the last case is
        // left set up for the framework's own TearDown.
        TearDown();
        SetUp();
        EXPECT_EQ(written(c.pieces), c.out) << c.pieces[0];
    }
}

void localGreeting(const char*, HttpRequestInfo* r, void* parm) { httpPrintf(r, "hello %s", static_cast<const char*>(parm)); }

TEST_F(SsiScanner, FindsTheRequestsOwnFunctionsAndEchoesItsUrlEscaped) {
    static char who[] = "world";
    registerSSIFunction(&request_, "greet", localGreeting, who);
    std::strcpy(url_, "/dir/<b>.html");
    // The last directive shows that echo also accepts a registered function's name and inserts its
    // output. The directory is the address up to its last slash, here "/dir".
    EXPECT_EQ(written({"[<!--#greet-->] [<!--#echo var=\"DOCUMENT_URI\"-->] [<!--#echo var=\"DOCUMENT_DIR\"-->] "
                       "[<!--#echo var=\"greet\"-->]"}),
              "[hello world] [/dir/&lt;b&gt;.html] [/dir] [hello world]");
}

TEST_F(SsiScanner, IncludesOnlyFilesBelowTheServersFolder) {
    writeFile("part.html", "part <!--#httpVersion-->");
    // The file includes itself ahead of its own x, so each level that runs adds one x: eleven in
    // the result mean eleven levels ran and the next include gave nothing.
    writeFile("deep.html", "<!--#include file=\"deep.html\"-->x");
    // One level above www, so both a "../" path and the absolute path name a file that really
    // exists; an empty result is then a refusal, not a missing file.
    const std::filesystem::path outside = dir_ / "tffs" / "secret.txt";
    std::ofstream(outside) << "secret";
    struct Case {
        std::string page;
        std::string out;
    };
    const Case cases[] = {
        {"[<!--#include file=\"/part.html\"-->]", "[part 2.03]"},
        {"[<!--#include virtual=\"part.html\" -->]", "[part 2.03]"},
        {"[<!--#include file=\"../secret.txt\"-->]", "[]"},
        {"[<!--#include file=\"" + outside.string() + "\"-->]", "[]"},   // not "the path itself"
        {"[<!--#include file=\"/missing.html\"-->]", "[]"},
        {"[<!--#include-->]", "[]"},
        {"[<!--#include file=\"deep.html\"-->]", "[" + std::string(11, 'x') + "]"},   // depth bounded
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // TearDown removed the whole folder, so each case needs its files written anew.
        writeFile("part.html", "part <!--#httpVersion-->");
        writeFile("deep.html", "<!--#include file=\"deep.html\"-->x");
        std::ofstream(outside) << "secret";
        EXPECT_EQ(written({c.page}), c.out) << c.page;
        // Whatever an include does while it runs, the request must come back with its own address.
        EXPECT_STREQ(request_.url, "/page.html");
    }
}

}  // namespace
