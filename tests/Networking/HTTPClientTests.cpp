/*
 * Checks the HTTP client in three ways: URL splitting and text conversion as plain functions,
 * whole POST exchanges with a local server, and connections that cannot be made. The exchange
 * tests share a fixture that starts a TLS server and builds options trusting its authority. A test
 * sets canned answers by path, posts, then compares the returned response with what the server
 * recorded. A status of 0 with an error naming the failed call means that no usable reply came
 * back, while a reply with a bad status keeps its body and leaves the error empty.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "Networking/HTTPClient.h"
#include "Support/ClosedPort.h"
#include "Support/HttpFailureCodes.h"
#include "Support/LocalHttpServer.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::CannedAnswer;
using Testing::LocalHttpServer;
using Testing::LogCapture;

TEST(HTTPClientParseURL, SplitsHostPortPathAndScheme)
{
    // The host runs to the first colon or slash after the scheme, so a query without a path lands
    // in the host ("h?q="). Without a scheme the URL counts as https. The port is read as a
    // leading number: "80x" gives 80, and blanks before it are skipped. A number outside 1 to
    // 65535 is reported as out of range; text without a number, or 99999999999, which is too large
    // to be read, is reported as invalid. Both fall back to the default port of the scheme.
    const struct {
        const char* url;
        const char* host;
        const char* path;
        uint16_t port;
        bool secure;
        const char* warning; ///< empty: none
    } cases[] = {
        {"https://api.example.test/gateway/v3", "api.example.test", "/gateway/v3", 443, true, ""},
        {"http://api.example.test:8080", "api.example.test", "/", 8080, false, ""},
        {"api.example.test/p", "api.example.test", "/p", 443, true, ""},
        {"", "", "/", 443, true, ""},
        {"https://h/p?q=1#f", "h", "/p?q=1#f", 443, true, ""},
        {"https://h?q=/x", "h?q=", "/x", 443, true, ""},
        {"https://h:80x/p", "h", "/p", 80, true, ""},
        {"https://h: 8443/p", "h", "/p", 8443, true, ""},
        {"https://h:0/p", "h", "/p", 443, true, "HTTPClient: Port 0 out of range in URL, defaulting to 443"},
        {"http://h:65536/p", "h", "/p", 80, false, "HTTPClient: Port 65536 out of range in URL, defaulting to 80"},
        {"https://h:-1", "h", "/", 443, true, "HTTPClient: Port -1 out of range in URL, defaulting to 443"},
        {"https://h:abc/p", "h", "/p", 443, true, "HTTPClient: Invalid port 'abc' in URL, defaulting to 443"},
        {"http://h:/p", "h", "/p", 80, false, "HTTPClient: Invalid port '' in URL, defaulting to 80"},
        {"https://h:99999999999/", "h", "/", 443, true,
         "HTTPClient: Invalid port '99999999999' in URL, defaulting to 443"},
        // Scheme letters are matched exactly: an upper-case scheme is a host with an empty port.
        {"HTTPS://h/p", "HTTPS", "//h/p", 443, true, "HTTPClient: Invalid port '' in URL, defaulting to 443"},
    };
    for (const auto& c : cases) {
        // A new capture per row keeps the count below to the lines this URL caused.
        LogCapture log;
        const ParsedURL parsed = HTTPClient::ParseURL(c.url);
        EXPECT_EQ(parsed.host, c.host) << c.url;
        EXPECT_EQ(parsed.path, c.path) << c.url;
        EXPECT_EQ(parsed.port, c.port) << c.url;
        EXPECT_EQ(parsed.secure, c.secure) << c.url;
        const std::string warning = c.warning;
        EXPECT_EQ(log.Count("HTTPClient: "), warning.empty() ? 0u : 1u) << c.url;
        if (!warning.empty()) {
            EXPECT_TRUE(log.Contains("[WARN ]") && log.Contains(warning)) << c.url;
        }
    }
}

TEST(HTTPClientText, Utf8ToWideReplacesEachMalformedSequence)
{
    // The strings with an embedded zero give their length, since a plain literal would end at that
    // byte. One replacement stands for the longest valid start of a sequence: E2 82 is such a
    // start and yields one, but A0 cannot follow ED, so ED, A0 and 80 yield one each. A code point
    // above U+FFFF becomes two UTF-16 units.
    const struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},                           // a cut-off sequence is one replacement
        {"\xE2\x82z", u"\uFFFDz"},                         // and the byte that cut it is read again
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate's encoding
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    }
}

class HTTPClientServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp also keeps the test body from running, so the
        // tests use server and trusted without checking them again.
        if (const char* reason = LocalHttpServer::UnavailableReason()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(server.Start());
        trusted.extraCaFile = server.CaFile();
    }

    HTTPResponse Post(const std::string& path, const std::string& body, const HTTPHeaders& headers = {})
    {
        return HTTPClient::Post(server.Url(path), body, headers, trusted);
    }

    LocalHttpServer server;
    HTTPRequestOptions trusted;
};

TEST_F(HTTPClientServer, PostCarriesMethodPathAgentAndBody)
{
    // The explicit lengths here and in the answer keep the zero bytes inside the strings, which
    // shows that neither direction treats a body as a C string.
    const std::string binary("{\"a\":\"\0\x01\xFF\"}", 10);
    server.Answer("/api/echo?x=1", CannedAnswer{200, std::string("ok\0done", 7), {}, 0.0});
    const HTTPResponse response = Post("/api/echo?x=1", binary);
    EXPECT_TRUE(response.success);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, std::string("ok\0done", 7));
    EXPECT_TRUE(response.error.empty());
    EXPECT_TRUE(response.headers.empty());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/echo?x=1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "OrvekEngine/1.0");
    EXPECT_EQ(requests[0].body, binary);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // With "Expect: 100-continue" a client may hold the body back until the server sends an
    // interim reply.
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

TEST_F(HTTPClientServer, ContentTypeIsJsonOnlyForABodyWithoutOneOfTheCallers)
{
    const struct {
        const char* name;
        std::string body;
        HTTPHeaders headers;
        const char* contentType; ///< null: no Content-Type line at all
    } cases[] = {
        {"empty body", "", {}, nullptr},
        {"json default", "{}", {{"X-Trace", "7"}}, "application/json"},
        {"caller's own wins", "a=b", {{"Content-Type", "text/plain"}}, "text/plain"},
        {"caller's own on an empty body", "", {{"Content-Type", "text/plain"}}, "text/plain"},
        // The check is case-sensitive and the default then replaces the caller's line of the same name.
        {"other case", "{}", {{"content-type", "text/plain"}}, "application/json"},
    };
    for (const auto& c : cases) {
        // The server's record grows through the loop, so a case counts from the total before its
        // own request.
        const std::size_t before = server.Requests().size();
        Post("/ct", c.body, c.headers);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        const Testing::HttpRequestSeen& seen = requests.back();
        std::size_t lines = 0;
        for (const auto& [name, value] : seen.headers) {
            // Names are compared without regard to case, so a default sent beside the caller's
            // "content-type" would count as two lines.
            lines += strcasecmp(name.c_str(), "Content-Type") == 0 ? 1 : 0;
        }
        if (c.contentType == nullptr) {
            EXPECT_EQ(lines, 0u) << c.name;
        } else {
            EXPECT_EQ(lines, 1u) << c.name;
            EXPECT_EQ(seen.Header("Content-Type"), c.contentType) << c.name;
        }
        EXPECT_EQ(seen.body, c.body) << c.name;
        for (const auto& [name, value] : c.headers) {
            if (strcasecmp(name.c_str(), "Content-Type") != 0) {
                EXPECT_EQ(seen.Header(name), value) << c.name;
            }
        }
    }
}

TEST_F(HTTPClientServer, AStatusOutsideTwoHundredsKeepsTheBodyWithoutAnError)
{
    server.Answer("/missing", CannedAnswer{404, "no such thing", {}, 0.0});
    // The body claims success while the status is 500: the result follows the status, not the
    // JSON.
    server.Answer("/broken", CannedAnswer{500, "{\"success\":true}", {}, 0.0});
    for (const auto& [path, status, body] :
         {std::tuple{"/missing", 404, "no such thing"}, std::tuple{"/broken", 500, "{\"success\":true}"}}) {
        const HTTPResponse response = Post(path, "{}");
        EXPECT_FALSE(response.success) << path;
        EXPECT_EQ(response.statusCode, status) << path;
        EXPECT_EQ(response.body, body) << path;
        EXPECT_TRUE(response.error.empty()) << path;
    }
}

TEST_F(HTTPClientServer, RedirectsStayOnHttps)
{
    LocalHttpServer plain(LocalHttpServer::Transport::Plain);
    ASSERT_TRUE(plain.Start());
    plain.Answer("/landing", CannedAnswer{200, "plain text landing", {}, 0.0});
    // 307, which keeps the method and the body: Wine 8's WinHTTP turns a POST met by a 302 into a GET that still
    // announces the body's length, and fails it (12019).
    server.Answer("/moved", CannedAnswer{307, "", {{"Location", "/landing"}}, 0.0});
    server.Answer("/landing", CannedAnswer{200, "secure landing", {}, 0.0});
    server.Answer("/downgrade", CannedAnswer{302, "", {{"Location", plain.Url("/landing")}}, 0.0});

    // The Location is a bare path and resolves against the same TLS server, which therefore
    // records two requests, /moved and then /landing.
    const HTTPResponse followed = Post("/moved", "{}");
    EXPECT_TRUE(followed.success) << followed.error;
    EXPECT_EQ(followed.body, "secure landing");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].path, "/landing");

    // The redirect points at the plain server. Refusing it fails the whole call: the 302 is not
    // handed back as a status, and the plain server does not even see a connection.
    const HTTPResponse refused = Post("/downgrade", "{}");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_TRUE(refused.body.empty());
    EXPECT_EQ(refused.error.rfind("WinHttpReceiveResponse failed: ", 0), 0u) << refused.error;
    EXPECT_EQ(plain.Connections(), 0u);
}

TEST_F(HTTPClientServer, BodiesAreCappedAtSixteenMebibytes)
{
    // 16777216 is 16 * 1024 * 1024. The limit is inclusive: a body of exactly this size succeeds
    // and one more byte makes the call fail.
    constexpr std::size_t kCap = 16777216;
    server.Answer("/exact", CannedAnswer{200, std::string(kCap, 'x'), {}, 0.0});
    server.Answer("/over", CannedAnswer{200, std::string(kCap + 1, 'y'), {}, 0.0});
    {
        LogCapture log;
        const HTTPResponse exact = Post("/exact", "{}");
        EXPECT_TRUE(exact.success);
        EXPECT_EQ(exact.body.size(), kCap);
        EXPECT_TRUE(exact.error.empty());
        EXPECT_FALSE(log.Contains("16MB"));
    }
    LogCapture log;
    const HTTPResponse over = Post("/over", "{}");
    EXPECT_FALSE(over.success);
    EXPECT_EQ(over.statusCode, 200);
    // What was read is kept and not trimmed back to the cap, so a caller using the body despite
    // the failure must expect more than kCap bytes.
    EXPECT_GT(over.body.size(), kCap);
    EXPECT_EQ(over.body.find_first_not_of('y'), std::string::npos);
    EXPECT_EQ(over.error, "Response truncated at 16MB limit");
    EXPECT_EQ(log.Count("[WARN ]"), 2u);
    EXPECT_TRUE(log.Contains("HTTP response exceeds 16MB limit, truncating"));
    EXPECT_TRUE(log.Contains("HTTP response truncated at 16MB, marking as unsuccessful"));
}

TEST_F(HTTPClientServer, AnUntrustedCertificateIsRefusedBeforeTheRequestIsSent)
{
    // Its authority is neither the client's extra one nor in the system's store.
    LocalHttpServer stranger(LocalHttpServer::Transport::TlsUntrusted);
    ASSERT_TRUE(stranger.Start());
    stranger.Answer("/secret", CannedAnswer{200, "should not be read", {}, 0.0});
    const HTTPResponse response = HTTPClient::Post(stranger.Url("/secret"), "{\"key\":1}");
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.error.rfind("WinHttpSendRequest failed: ", 0), 0u) << response.error;
    // The certificate arrives in the TLS handshake, which needs an open connection. The handshake
    // fails before the path or body goes out, hence connections but no requests.
    EXPECT_GE(stranger.Connections(), 1u);
    EXPECT_TRUE(stranger.Requests().empty());

    // The certificate names 127.0.0.1 and localhost, and nothing else.
    server.Answer("/secret", CannedAnswer{200, "read", {}, 0.0});
    EXPECT_TRUE(
        HTTPClient::Post("https://localhost:" + std::to_string(server.Port()) + "/secret", "{}", {}, trusted).success);
}

TEST(HTTPClientNoServer, NoServerOrNoHostFailsAtOnce)
{
    // The last two URLs have an empty host. They must end in the same send error as a refused
    // connection, so a caller handles both alike.
    for (const std::string& url : {"https://127.0.0.1:" + std::to_string(Testing::ClosedTcpPort()) + "/gateway_v3.php",
                                   "http://127.0.0.1:" + std::to_string(Testing::ClosedTcpPort()) + "/",
                                   std::string("https:///x"), std::string("")}) {
        const auto start = std::chrono::steady_clock::now();
        const HTTPResponse response = HTTPClient::Post(url, "{}");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << url;
        EXPECT_FALSE(response.success) << url;
        EXPECT_EQ(response.statusCode, 0) << url;
        EXPECT_EQ(response.error.rfind("WinHttpSendRequest failed: ", 0), 0u) << url << ": " << response.error;
    }
}

TEST_F(HTTPClientServer, AServerThatStallsMeetsTheStallLimit)
{
    server.Answer("/slow", CannedAnswer{200, "late", {}, 30.0});
    HTTPRequestOptions hurried = trusted;
    // The three times lie far apart, so the elapsed time tells which one ended the call: the stall
    // limit at 1 second, the total limit at 20 or the answer at 30. A wait between 0.9 and 10
    // seconds leaves just the first.
    hurried.stallSeconds = 1;
    hurried.totalTimeoutMs = 20000;
    const auto start = std::chrono::steady_clock::now();
    const HTTPResponse response = HTTPClient::Post(server.Url("/slow"), "{}", {}, hurried);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.error,
              "WinHttpReceiveResponse failed: " + std::to_string(Testing::ClientFailureCodes().timedOut));
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    // The POST reached the server and was not sent again after the timeout.
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace Orvek::Networking
