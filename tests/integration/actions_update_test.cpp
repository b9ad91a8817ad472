// check_for_update through kestrova-bridge against HTTP and HTTPS servers on loopback. The
// bridge runs with proxy variables that point nowhere: the fetch must not use them.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/bridge_client.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

// Checks the update fetch from the bridge's side: which bodies come back as text, and which error
// text each kind of failure gives. A script serves paths that each provoke one behaviour, and the
// tests send its addresses to the bridge as check_for_update requests. The server has to be up
// first, because its port is known only once it has printed it. The plain HTTP tests share a
// fixture, while the TLS test builds its own server with a fresh certificate.
const std::string k_document = R"({"version":"1.0.3","url":"https://example.invalid/kestrova"})";

// The loopback server script; answers after it printed the port it listens on.
class LoopbackServer {
  public:
    // Blocks on the first output line, so the server is listening once construction is done. "PORT
    // 40123" leaves "40123" after the five-character prefix is cut; other output throws with the
    // line in the message.
    explicit LoopbackServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{k_python, (k_desktop_fixtures / "http_server.py").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_process = std::make_unique<ChildProcess>(argv);
        const auto line = m_process->read_line();
        if (!line.starts_with("PORT ")) throw std::runtime_error("server said: " + line);
        m_port = line.substr(5);
    }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + m_port + path;
    }

  private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_port;
};

// Sets both spellings of the variables, since programs differ in which one they read. A fetch that
// obeyed any of them would go to the dead address and miss the loopback server.
std::map<std::string, std::string> proxied_env() {
    const std::string dead = "http://127.0.0.1:9";
    return {{"http_proxy", dead},  {"https_proxy", dead}, {"HTTP_PROXY", dead},
            {"HTTPS_PROXY", dead}, {"ALL_PROXY", dead},   {"all_proxy", dead},
            {"no_proxy", ""},      {"NO_PROXY", ""}};
}

class UpdateFetch : public ::testing::Test {
  protected:
    LoopbackServer server;
    BridgeClient bridge{proxied_env()};

    BridgeReply fetch(const std::string& url) {
        return bridge.call("check_for_update", {{"url", url}});
    }
};

TEST_F(UpdateFetch, AnswersTheBodyAsText) {
    struct Case {
        std::string path;
        std::string body;
    };
    // The bounds are met exactly: 10485760 is 10 * 1024 * 1024 bytes. In the invalid UTF-8 case
    // the expected bytes EF BF BD are U+FFFD, the replacement character.
    const Case cases[] = {
        {"/json", k_document},
        {"/gzip", k_document},        // offered, sent compressed, answered decoded
        {"/redirect/5", k_document},  // five redirects are followed
        {"/invalid-utf8", "{\"version\":\"1.0.\xEF\xBF\xBD\"}"},
        {"/bytes/10485760", std::string(10'485'760, 'x')},  // exactly at the limit
    };
    for (const auto& c : cases) {
        const auto reply = fetch(server.url("http", c.path));
        ASSERT_TRUE(reply.ok) << c.path << ": " << reply.error;
        // Compares inside EXPECT_TRUE and prints at most 200 characters, because EXPECT_EQ would
        // dump a body of 10 MiB on failure.
        EXPECT_TRUE(reply.value == c.body) << c.path << ": " << reply.value.dump().substr(0, 200);
    }
}

TEST_F(UpdateFetch, FailsWithTheClientsText) {
    struct Case {
        std::string url;
        std::string error;
    };
    // Several rows sit one step past a limit that the test above meets: six redirects against
    // five, 10485761 bytes against 10485760.
    const Case cases[] = {
        {server.url("http", "/redirect/6"), "Maximum (5) redirects followed"},
        {server.url("http", "/status/404"), "The requested URL returned error: 404"},
        {server.url("http", "/status/500"), "The requested URL returned error: 500"},
        // An endless body: the fetch stops at the limit instead of reading on to the timeout.
        {server.url("http", "/bytes/10485761"), "Maximum file size exceeded"},
        {server.url("http", "/huge"), "Maximum file size exceeded"},
        {server.url("http", "/encoding/br"),
         "The server sent the update information in the content encoding \"br\", which was "
         "not asked for"},
        {server.url("http", "/encoding/zstd"),
         "The server sent the update information in the content encoding \"zstd\", which was "
         "not asked for"},
        {server.url("http", "/empty-encoding/br"),
         "The server sent the update information in the content encoding \"br\", which was "
         "not asked for"},
        {server.url("http", "/encoding/gzip"),
         "Error while processing content unencoding: "
         "incorrect header check"},
        {server.url("http", "/huge-header"), "The server's response header is larger than 64 KiB"},
        {server.url("http", "/many-headers"), "The server's response header is larger than 64 KiB"},
        {"file:///etc/hostname",
         "Unsupported protocol \"file\": only http and https addresses are fetched"},
        {"ftp://127.0.0.1/x",
         "Unsupported protocol \"ftp\": only http and https addresses are fetched"},
    };
    for (const auto& c : cases) {
        const auto reply = fetch(c.url);
        EXPECT_FALSE(reply.ok) << c.url;
        EXPECT_EQ(reply.error, c.error) << c.url;
    }
    // For malformed addresses only a non-empty error is required, so the wording can change
    // without breaking the test.
    for (const std::string url : {"127.0.0.1/json", "", "http://"}) {
        const auto reply = fetch(url);
        EXPECT_FALSE(reply.ok) << url;
        EXPECT_FALSE(reply.error.empty()) << url;
    }
}

TEST_F(UpdateFetch, ASilentServerFailsAtTheSixSecondLimit) {
    const auto reply = fetch(server.url("http", "/silent"));
    ASSERT_FALSE(reply.ok);
    // The match holds iterators into reply.error, so the reply must outlive it.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(reply.error, match,
                                  std::regex("^Operation timed out after ([0-9]+) milliseconds")))
        << reply.error;
    // The whole-request limit ended it, not the 30-second connection limit.
    const int ms = std::stoi(match[1]);
    // The lower bound proves the fetch waited for its six seconds; the upper one leaves room for a
    // slow machine yet stays well under 30 seconds.
    EXPECT_GE(ms, 6000);
    EXPECT_LT(ms, 20000);
}

TEST(UpdateFetchTls, AServerWithAnUntrustedCertificateFails) {
    TempDir temp;
    const auto cert = temp / "cert.pem", key = temp / "key.pem";
    // The certificate names the loopback address as its subject alternative name, so the host
    // matches and the missing trust is what remains to fail.
    const std::string make_cert =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    LoopbackServer server({"--tls", cert.string(), key.string()});
    BridgeClient bridge(proxied_env());
    const auto reply = bridge.call("check_for_update", {{"url", server.url("https", "/json")}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "SSL certificate problem: self-signed certificate");
}

}  // namespace
}  // namespace kvr::test
