// The LXI identification as a discovery tool reads it: the document from
// the instrument validates against the schema the same instrument serves,
// whatever its names hold.
#include "tests/src/web/web_fixture.h"

#include <cstdlib>

#include "src/web/lxi_identification.h"
#include "tests/support/source_dir.h"

namespace {

// Each test gets both paths with their GET and POST handlers, but must call serve() itself, once
// its settings are in place. The base TearDown resets the registry, so the handlers are registered
// anew in every SetUp.
class LxiTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        registerHttpFunction("/lxi/identification", corvaneExtensions_xml_get, HTTP_GET, nullptr);
        registerHttpFunction("/lxi/identification", corvaneExtensions_xml_post, HTTP_POST, nullptr);
        registerHttpFunction("/LXIIdentification.xsd", corvaneExtensions_xsd_get, HTTP_GET, nullptr);
        registerHttpFunction("/LXIIdentification.xsd", corvaneExtensions_xsd_post, HTTP_POST, nullptr);
        std::filesystem::create_directories(dir_ / "tffs" / "www");
        // The directive case below names a file "m"; if the server carried the directive out, this
        // text would turn up in the document.
        std::ofstream(dir_ / "tffs" / "www" / "m") << "MARKER-NEVER-SHOWN";
        setNvProductSerialNumber("MY12345");
    }

    // Binary mode keeps the served bytes unchanged. The temporary stream closes at the end of its
    // statement, so the file is complete before its path is returned.
    std::string save(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Status of xmllint validating the document against the served schema.
    int validate(const std::string& document, const std::string& schema) {
        // Both save() calls run while the command is put together, so the files exist before
        // xmllint starts. Its two output streams go to xmllint.out, which the test prints when
        // validation fails.
        const std::string command = "xmllint --noout --schema " + save("served.xsd", schema) + " " +
                                    save("identification.xml", document) + " > " + (dir_ / "xmllint.out").string() +
                                    " 2>&1";
        KernelBlockingScope hostIo;
        // Zero means that xmllint ran and accepted the document; a host without xmllint gives a
        // nonzero status, so the test cannot pass unvalidated.
        return std::system(command.c_str());
    }
};

// A file that cannot be opened reads as an empty string, without an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LxiTest, TheSchemaIsServedByteForByte) {
    serve();
    const std::string reply = get("/LXIIdentification.xsd");
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_NE(reply.find("\r\nContent-type: text/xml\r\n"), std::string::npos);
    // With no length in the head, the end of the body is the closing of the connection, which is
    // what get() reads up to.
    EXPECT_EQ(reply.find("Content-length"), std::string::npos);
    EXPECT_EQ(body(reply), fileText(sourceDir() + "/src/web/data/LXIIdentification.xsd"));
}

TEST_F(LxiTest, TheDocumentValidatesWhateverTheSettingsHold) {
    struct Case {
        const char* what;
        bool lan;
        unsigned char flags;
        std::string friendly;
        const char* dhcp;
        const char* autoIp;
        const char* host;   // "" for any
    };
    const Case cases[] = {
        {"a host name", true, NETFLAG_STATIC | NETFLAG_NETBIOS, "Bench 3", "false", "false", "lab-meter1"},
        {"no host name", true, NETFLAG_STATIC, "Bench 3", "false", "false", "10.1.2.3"},
        {"DHCP off, Auto-IP on", false, NETFLAG_AUTOIP | NETFLAG_STATIC, "Bench 3", "false", "true", ""},
        {"percent, ampersand, markup", false, NETFLAG_STATIC, "50% & <x>", "false", "false", ""},
        {"a directive", false, NETFLAG_STATIC, "<!--#include file=\"m\"-->", "false", "false", ""},
    };
    // The test framework has already called SetUp once and calls TearDown after the last row, so
    // tearing down first keeps the calls paired and gives each row a fresh board.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        setFlags(c.flags);
        setNVFriendlyName(c.friendly);
        if (c.lan) startLan();
        if (c.flags & NETFLAG_NETBIOS) {
            // The name is claimed only as the virtual clock moves, so the wait advances it in
            // steps of 10 ticks, up to 6000.
            ASSERT_TRUE(advanceUntil([] { return getInstHostname() == "lab-meter1"; })) << getInstHostname();
        }
        serve();
        const std::string reply = get("/lxi/identification");
        const std::string document = body(reply);
        EXPECT_NE(reply.find("\r\nContent-type: text/xml\r\n"), std::string::npos) << c.what;
        EXPECT_EQ(reply.find("Content-length"), std::string::npos) << c.what;
        EXPECT_EQ(validate(document, body(get("/LXIIdentification.xsd"))), 0)
            << c.what << "\n" << document << fileText((dir_ / "xmllint.out").string());
        const std::string host = getWebHostnameOrIP();
        // Rows without a fixed host check only that the URL agrees with getWebHostnameOrIP().
        if (c.host[0] != '\0') {
            EXPECT_EQ(host, c.host) << c.what;
        }
        EXPECT_NE(document.find(" <IdentificationURL>http://" + host + "/lxi/identification</IdentificationURL>\n"),
                  std::string::npos)
            << c.what << "\n" << document;
        EXPECT_NE(document.find(std::string("  <DHCPEnabled>") + c.dhcp + "</DHCPEnabled>\n  <AutoIPEnabled>" +
                                c.autoIp + "</AutoIPEnabled>\n"),
                  std::string::npos)
            << c.what;
        // An unescaped directive has the form of an XML comment, which validation accepts, so this
        // comparison is what catches it.
        EXPECT_NE(document.find(" <UserDescription>" + httpEscapeXml(c.friendly) + "</UserDescription>\n"),
                  std::string::npos)
            << c.what << "\n" << document;
        EXPECT_EQ(document.find("MARKER-NEVER-SHOWN"), std::string::npos) << c.what;
        EXPECT_NE(document.find("  <InstrumentAddressString>USB::11390::27426::MY12345::INSTR"), std::string::npos);
        EXPECT_NE(document.find(" <HomepageURL>http://www.corvane.com</HomepageURL>\n"), std::string::npos);
    }
}

}  // namespace
