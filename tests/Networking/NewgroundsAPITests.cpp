/*
 * Runs the portal client's text helpers and its networked calls against a stub portal on this
 * machine. The text tests feed tables of input to the JSON escape and extract functions, which
 * search for a key pattern and do not parse nesting. The portal tests share a fixture that starts
 * the stub and points the client at it. A test then replaces the stub's answer for a component,
 * makes a call, and checks the result, the documents the stub received and the captured log. Calls
 * need Initialize first, and CheckSession also needs a session id from StartSession.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NewgroundsAPI.h"
#include "Support/HttpFailureCodes.h"
#include "Support/LogCapture.h"
#include "Support/PortalStub.h"

namespace Orvek::Networking {
namespace {

using Testing::CannedAnswer;
using Testing::LogCapture;
using Testing::PortalStub;

TEST(NewgroundsText, EscapeJsonEscapesQuotesBackslashesAndControlBytes)
{
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"plain \xC3\xA9 \x7F~", "plain \xC3\xA9 \x7F~"},
        {"\t\n\r\"\\", "\\t\\n\\r\\\"\\\\"},
        {"\x01\x1F\x0B", "\\u0001\\u001f\\u000b"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"end\\", "end\\\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewgroundsAPI::EscapeJson(c.text), c.escaped) << c.text;
    }
}

TEST(NewgroundsText, ExtractStringTakesTheFirstValueAndUnescapesIt)
{
    // The texts are raw literals, so each backslash here is one in the input: four of them
    // unescape to two. Whether a quote ends the value depends on the backslashes before it. In
    // dir\\" they pair up and the quote closes, while in x\\\"y the third one escapes the quote
    // and the value runs on to y.
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {R"({"a":"x"})", "a", "x"},
        {R"({"b":"x"})", "a", ""},
        {R"({"a":")", "a", ""},           // the key at the very end
        {R"({"a":"abc)", "a", ""},        // unterminated
        {R"({"a":"abc\")", "a", ""},      // only an escaped quote left
        {R"({"a": "x"})", "a", ""},       // white space is not part of the pattern
        {R"({"a":7,"a":"x"})", "a", "x"}, // a number is not a string value
        {R"({"o":{"a":"inner"},"a":"outer"})", "a", "inner"},
        {R"({"a":"say \"hi\""})", "a", "say \"hi\""},
        {R"({"a":"dir\\"})", "a", "dir\\"}, // a trailing backslash ends at its quote
        {R"({"a":"\\\\"})", "a", "\\\\"},
        {R"({"a":"x\\\"y"})", "a", "x\\\"y"},
        {R"({"a":"l\nt\tr\r"})", "a", "l\nt\tr\r"},
        {R"({"a":"\u0041\q"})", "a", "\\u0041\\q"}, // other escapes reach the caller as sent
    };
    for (const auto& c : cases) {
        // A missing key, a value that is no string and an unterminated string come back as the
        // same empty result, so a caller cannot tell them apart by the value.
        EXPECT_EQ(NewgroundsAPI::ExtractString(c.text, c.key), c.value) << c.text;
    }
}

TEST(NewgroundsText, ExtractStringGivesUpAfterAMillionEscapedQuotes)
{
    // The value is built without its closing quote so that both texts can grow from the same
    // million escaped quotes.
    std::string atLimit = "{\"data\":\"";
    for (int i = 0; i < 1000000; ++i) {
        atLimit += "\\\"";
    }
    // Must be copied before the next line closes atLimit. It gets one more escaped quote,
    // 1,000,001 in all, and then its own closing quote and brace.
    std::string overLimit = atLimit + "\\\"\"}";
    atLimit += "\"}";
    {
        LogCapture log;
        // Each two-character escape shrinks to one quote, so exactly a million of them still
        // yields a million characters and no warning.
        EXPECT_EQ(NewgroundsAPI::ExtractString(atLimit, "data"), std::string(1000000, '"'));
        EXPECT_FALSE(log.Contains("iteration limit"));
    }
    // Far past the limit the outcome must be the same as one past it: an empty result and one
    // warning, not one for each further quote.
    std::string twoMillion = "{\"data\":\"";
    for (int i = 0; i < 2000000; ++i) {
        twoMillion += "\\\"";
    }
    twoMillion += "\"}";
    for (const std::string* text : {&overLimit, &twoMillion}) {
        // A new capture for each text keeps the count of one from including the previous text's
        // warning.
        LogCapture log;
        EXPECT_EQ(NewgroundsAPI::ExtractString(*text, "data"), "");
        EXPECT_EQ(log.Count("ExtractString iteration limit reached for key 'data'"), 1u);
        EXPECT_TRUE(log.Contains("[WARN ]"));
    }
}

TEST(NewgroundsText, ExtractBoolAndExtractIntReadTheFirstKey)
{
    // Both readers run over every row, so a row also shows what the other one makes of a foreign
    // type: 42 is not true, and true is 0. Reading a number skips spaces and tabs and stops at the
    // first character that is no digit, so 12-3 gives 12 and 7.5 gives 7. 2147483647 is the
    // largest int32_t; 99999999999 does not fit and gives 0, as does a sign without digits.
    const struct {
        const char* text;
        bool flag;
        int32_t number;
    } cases[] = {
        {R"({"k":true})", true, 0},
        {R"({"k":   true})", true, 0},
        {R"({"k":	true})", false, 0}, // a tab is not skipped before a bool
        {R"({"k":false})", false, 0},
        {R"({"k":"true"})", false, 0},
        {R"({"k":tru)", false, 0},
        {R"({"x":true})", false, 0},
        {R"({"k":42})", false, 42},
        {R"({"k":-7,"k":9})", false, -7},
        {"{\"k\": \t 5}", false, 5},
        {R"({"k":"sess-1"})", false, 0},
        {R"({"k":12-3})", false, 12},
        {R"({"k":7.5})", false, 7},
        {R"({"k":--5})", false, 0},
        {R"({"k":-})", false, 0},
        {R"({"k":2147483647})", false, 2147483647},
        {R"({"k":99999999999})", false, 0},
        {R"({"k":)", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewgroundsAPI::ExtractBool(c.text, "k"), c.flag) << c.text;
        EXPECT_EQ(NewgroundsAPI::ExtractInt(c.text, "k"), c.number) << c.text;
    }
}

// Starts a stub portal for each test and connects a fresh client to it, so canned answers and
// recorded documents do not carry over between tests.
class NewgroundsPortal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* reason = Testing::LocalHttpServer::UnavailableReason()) {
            // Skipping in SetUp also keeps the test body from running, so no test touches a portal
            // that was not started.
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(portal.Start());
        api = NewgroundsAPI(portal.Endpoint());
    }

    // Declared before the client and so destroyed after it.
    PortalStub portal;
    NewgroundsAPI api;
};

TEST_F(NewgroundsPortal, NothingIsSentBeforeInitialize)
{
    LogCapture log;
    // Its effect is checked only through the connection count and the empty log below.
    api.StartSession();
    EXPECT_FALSE(api.CheckSession());
    EXPECT_FALSE(api.UnlockMedal(1));
    EXPECT_FALSE(api.PostScore(1, 2));
    EXPECT_FALSE(api.SaveSlot(1, "x"));
    EXPECT_EQ(api.LoadSlot(1), "");
    EXPECT_FALSE(api.IsConnected());
    // No connection at all shows that the calls are refused before the network is used, not
    // rejected by the portal. The empty log shows that they are refused silently.
    EXPECT_EQ(portal.Server().Connections(), 0u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(NewgroundsPortal, EachOperationSendsItsDocumentByteForByte)
{
    // The quote and the control byte in the app id make every document below prove the escaping.
    // The hex escape ends at the i, which is no hex digit.
    api.Initialize("app\"\x01id", "secret-key-123");
    EXPECT_FALSE(api.CheckSession()); // no session id yet: nothing is sent
    // A medal goes out even without a session; its document just lacks the session id.
    EXPECT_TRUE(api.UnlockMedal(7));
    // The answer to this call brings the session id that every later document in this test
    // carries.
    api.StartSession();
    EXPECT_TRUE(api.PostScore(3, -250));
    EXPECT_TRUE(api.CheckSession());
    EXPECT_TRUE(api.SaveSlot(2, "a\"b\n"));
    EXPECT_EQ(api.LoadSlot(2), "a\"b\n");

    // Left without its closing brace, since each expected document goes on with the session or the
    // call and closes it at the end.
    const std::string app = R"({"app_id":"app\"\u0001id")";
    const std::string session = std::string(R"(,"session_id":")") + PortalStub::kSessionId + "\"";
    // Seven calls follow Initialize but six documents are expected, because the first CheckSession
    // had no session id to send. The list is in call order, and the first two entries come before
    // the id is known.
    const std::vector<std::string> expected = {
        app + R"(,"call":{"component":"Medal.unlock","parameters":{"id":7}}})",
        app + R"(,"call":{"component":"App.startSession"}})",
        app + session + R"(,"call":{"component":"ScoreBoard.postScore","parameters":{"id":3,"value":-250}}})",
        app + session + R"(,"call":{"component":"App.checkSession"}})",
        app + session + R"(,"call":{"component":"CloudSave.setData","parameters":{"id":2,"data":"a\"b\n"}}})",
        app + session + R"(,"call":{"component":"CloudSave.loadSlot","parameters":{"id":2}}})",
    };
    EXPECT_EQ(portal.Documents(), expected);
    for (const auto& request : portal.Server().Requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/gateway_v3.php");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // The second argument of Initialize must not travel in any request body.
        EXPECT_EQ(request.body.find("secret-key-123"), std::string::npos);
    }
}

TEST_F(NewgroundsPortal, SessionChecksFollowThePortalsAnswer)
{
    // Opened before Initialize, so the counts and the search for secrets at the end cover the
    // whole test.
    LogCapture log;
    api.Initialize("4711:abc", "secret-key-123");
    api.StartSession();
    EXPECT_EQ(api.GetPassportUrl(), PortalStub::kPassportUrl);
    EXPECT_FALSE(api.IsConnected()); // a started session is not yet confirmed
    EXPECT_TRUE(api.CheckSession());
    EXPECT_TRUE(api.IsConnected());
    EXPECT_EQ(api.GetUserName(), "Ada");
    EXPECT_EQ(api.GetUserId(), 42);

    // A failed request leaves the state as it was.
    portal.Answer("App.checkSession", CannedAnswer{503, "busy", {}, 0.0});
    // False here means only that this check failed. The 503 is logged, but the client stays
    // connected, so a caller must not read the result as the end of the session.
    EXPECT_FALSE(api.CheckSession());
    EXPECT_TRUE(api.IsConnected());
    EXPECT_EQ(log.Count("NG API call failed: App.checkSession - "), 1u);

    portal.Answer("App.checkSession",
                  CannedAnswer{200,
                               R"({"success":true,"result":{"data":{"session":{"id":"s","expired": true,)"
                               R"("user":{"name":"Ada"}}}}})",
                               {},
                               0.0});
    // The portal reports success and a user name, yet the expired flag wins and ends the
    // connection.
    EXPECT_FALSE(api.CheckSession());
    EXPECT_FALSE(api.IsConnected());
    EXPECT_EQ(api.GetUserId(), 0); // the first "id" held a string

    portal.Answer("App.checkSession",
                  CannedAnswer{200, R"({"success":true,"result":{"data":{"session":{}}}})", {}, 0.0});
    // Success without a user name does not count as connected either, even though nothing says
    // that the session expired.
    EXPECT_FALSE(api.CheckSession());
    EXPECT_FALSE(api.IsConnected());
    EXPECT_EQ(api.GetUserName(), "");

    // A second Initialize clears the connection but not the session, which goes with the next start.
    portal.Answer("App.checkSession", CannedAnswer{200, R"({"success":true,"user":{"name":"Bo"}})", {}, 0.0});
    // A name anywhere in the body is enough: this answer has neither a session object nor an id.
    EXPECT_TRUE(api.CheckSession());
    api.Initialize("4711:abc", "secret-key-123");
    EXPECT_FALSE(api.IsConnected());
    api.StartSession();
    // The last document is the second App.startSession. Unlike a first start it carries a session
    // id, the one received before Initialize ran again.
    EXPECT_NE(portal.Documents().back().find(std::string("\"session_id\":\"") + PortalStub::kSessionId),
              std::string::npos);

    EXPECT_EQ(log.Count("Newgrounds API initialized for app: 4711:abc"), 2u);
    EXPECT_EQ(log.Count("NG session started"), 2u);
    EXPECT_EQ(log.Count("NG passport URL received"), 2u);
    EXPECT_TRUE(log.Contains("NG connected as: Ada (id: 42)"));
    // The two quoted field names would show up if a whole request or answer were logged, so they
    // cover bodies that hold none of the other three strings.
    for (const std::string& line : log.Lines()) {
        for (const char* secret :
             {PortalStub::kSessionId, PortalStub::kPassportUrl, "secret-key-123", "\"app_id\"", "\"success\""}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(NewgroundsPortal, CloudSlotsRoundTripEveryEscape)
{
    api.Initialize("4711:abc", "k");
    // Holds each short escape, a control byte, UTF-8 and a final backslash, which must not swallow
    // the closing quote of the document.
    const std::string data = "line one\nline two\t\"quoted\"\r\\mid\\ \x01 \xC3\xA9 ends with\\";
    EXPECT_TRUE(api.SaveSlot(1, data));
    EXPECT_TRUE(api.SaveSlot(2, "\\"));
    EXPECT_EQ(api.LoadSlot(1), data.substr(0, data.find('\x01')) + "\\u0001" + data.substr(data.find('\x01') + 1));
    EXPECT_EQ(api.LoadSlot(2), "\\");
    EXPECT_EQ(api.LoadSlot(3), "");
}

TEST_F(NewgroundsPortal, APortalRefusalIsFalseAndATransportFailureIsLogged)
{
    api.Initialize("4711:abc", "k");
    // A refusal arrives with status 200, so only the missing success marker tells it from an
    // accepted call.
    const std::string refusal = R"({"success":false,"error":{"message":"no such medal"}})";
    portal.Answer("Medal.unlock", CannedAnswer{200, refusal, {}, 0.0});
    portal.Answer("CloudSave.loadSlot", CannedAnswer{200, refusal, {}, 0.0});
    // The marker anywhere in the body counts, nested objects included.
    portal.Answer("ScoreBoard.postScore",
                  CannedAnswer{200, R"({"success":false,"result":{"data":{"success":true}}})", {}, 0.0});
    {
        LogCapture log;
        EXPECT_FALSE(api.UnlockMedal(5));
        EXPECT_EQ(api.LoadSlot(1), "");
        EXPECT_TRUE(api.PostScore(2, 900));
        // The one line belongs to the posted score: a refusal by the portal leaves no trace in the
        // log, for a medal or for a slot.
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("NG score posted: 900 to board 2"));
    }
    portal.Answer("Medal.unlock", CannedAnswer{});
    // The body claims success, but a 404 fails the call before the body can count.
    portal.Answer("ScoreBoard.postScore", CannedAnswer{404, R"({"success":true})", {}, 0.0});
    LogCapture log;
    EXPECT_FALSE(api.PostScore(2, 900));
    EXPECT_FALSE(api.UnlockMedal(5));
    EXPECT_EQ(log.Count("NG API call failed: ScoreBoard.postScore - "), 1u);
    EXPECT_TRUE(log.Contains("[ERROR]"));

    // Port 1 on the loopback address stands for a server that does not accept connections. The
    // failure then comes from sending the request, not from a status, and the log carries the
    // platform's error number.
    NewgroundsAPI unreachable({"https://127.0.0.1:1/gateway_v3.php", portal.Endpoint().extraCaFile});
    unreachable.Initialize("4711:abc", "k");
    EXPECT_FALSE(unreachable.SaveSlot(1, "x"));
    EXPECT_TRUE(log.Contains("NG API call failed: CloudSave.setData - WinHttpSendRequest failed: " +
                             std::to_string(Testing::ClientFailureCodes().cannotConnect)));
}

} // namespace
} // namespace Orvek::Networking
