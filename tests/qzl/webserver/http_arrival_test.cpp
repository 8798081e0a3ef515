// When the listening task hands an arriving request to a request task: only
// once the task will find the whole request (or as much as is looked at
// ahead) in the socket, so a client that pauses inside its request holds
// no place meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qzl/webserver/http_internal.h"

namespace {

TEST(RequestArrival, HandsOverOnlyARequestTheTaskReadsWhole) {
    const struct {
        const char* name;
        std::string bytes;
        bool come;
    } cases[] = {
        {"nothing", "", false},
        {"half a request line", "GET /ind", false},
        {"a head without its empty line", "GET / HTTP/1.0\r\nHost: x\r\n", false},
        {"a whole head", "GET / HTTP/1.0\r\nHost: x\r\n\r\n", true},
        {"a head of bare line feeds", "GET / HTTP/1.0\nHost: x\n\n", true},
        {"a 0.9 request line", "GET /index.html\r\n", true},
        {"an explicit 0.9 line", "GET / HTTP/0.9\r\n", true},
        {"an unknown method", "BREW /pot HTTP/1.0\r\n", true},
        {"a line of one word", "GET\r\n", true},
        {"a post short of its body", "POST /p HTTP/1.0\r\nContent-length: 5\r\n\r\nhel", false},
        {"a post with its body", "POST /p HTTP/1.0\r\nContent-length: 5\r\n\r\nhello", true},
        {"a post with an unknown length", "POST /p HTTP/1.0\r\nContent-length:5\r\n\r\n", true},
        {"a post with a refused length", "POST /p HTTP/1.0\r\nContent-length: 99999999\r\n\r\n", true},
        {"a post with a length not a count", "POST /p HTTP/1.0\r\nContent-length: x\r\n\r\n", true},
        {"a get whose body is not read", "GET /p HTTP/1.0\r\nContent-length: 5\r\n\r\n", true},
        {"a head as long as is looked at", "GET / HTTP/1.0\r\nX: " + std::string(HTTP_REQUEST_AHEAD, 'a'), true},
        {"a large body's first bytes", "POST /p HTTP/1.0\r\nContent-length: 60000\r\n\r\n" + std::string(100, 'x'),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httpRequestArrived(c.bytes.data(), int(std::min<std::size_t>(c.bytes.size(), HTTP_REQUEST_AHEAD))),
                  c.come)
            << c.name;
}

}  // namespace
