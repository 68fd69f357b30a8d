#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsNetworking.h"
#include "Support/InMemoryNetwork.h"

namespace Orvek::Scripting::Testing {
namespace {

class NetworkBindings : public ScriptFixture {
protected:
    void TearDown() override
    {
        SetNetworkContext(nullptr);
        ScriptFixture::TearDown();
    }

    /// One script line per call; each traces what it returned.
    std::vector<std::string> Run(const std::vector<std::string>& expressions)
    {
        std::string body;
        for (const std::string& expression : expressions) {
            body += "  Trace('' + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    Orvek::Testing::InMemoryNetwork network;
    Networking::NetworkSystem session{[this] { return network.MakeTransport(); }};
};

TEST_F(NetworkBindings, EveryFunctionTakesItsNullPathWithoutASession)
{
    const std::vector<std::string> traced =
        Run({"Net_HostGame(7777, 'Host')", "Net_JoinGame('127.0.0.1', 7777, 'P')", "Net_IsConnected()", "Net_IsHost()",
             "Net_GetRole()", "Net_GetLocalPlayerId()", "Net_GetPlayerCount()", "Net_GetPing()", "Net_GetPacketLoss()",
             "Net_GetLobbyPlayerCount()", "Net_GetLobbyPlayerName(0)", "Net_GetLobbyPlayerReady(0)",
             "int(NetworkRole::Client)"});
    const std::vector<std::string> expected = {"false", "false", "false", "false", "0",     "255", "0",
                                               "0",     "0",     "0",     "",      "false", "2"};
    EXPECT_EQ(traced, expected);
    RunSnippet("Net_Disconnect(); Net_SetReady(true);");
}

TEST_F(NetworkBindings, ArgumentsAreCheckedBeforeTheSessionSeesThem)
{
    SetNetworkContext(&session);
    const struct {
        std::string call;
        std::string result;
    } cases[] = {
        {"Net_HostGame(0, 'Host')", "false"},
        {"Net_HostGame(-1, 'Host')", "false"},
        {"Net_HostGame(70000, 'Host')", "false"},
        {"Net_JoinGame('', 7777, 'P')", "false"},
        {"Net_JoinGame('127.0.0.1', 0, 'P')", "false"},
        {"Net_GetRole()", "0"},
        {"Net_HostGame(7777, 'Host')", "true"},
        {"Net_HostGame(7777, 'Again')", "false"},
        {"Net_JoinGame('127.0.0.1', 7777, 'P')", "false"},
        {"Net_IsHost()", "true"},
        {"Net_GetRole()", "1"},
        {"Net_GetLocalPlayerId()", "0"},
        {"Net_GetPlayerCount()", "1"},
        {"Net_GetPacketLoss()", "0"},
        {"Net_GetLobbyPlayerCount()", "1"},
        {"Net_GetLobbyPlayerName(0)", "Host"},
        {"Net_GetLobbyPlayerName(-1)", ""},
        {"Net_GetLobbyPlayerName(1)", ""},
        {"Net_GetLobbyPlayerReady(-1)", "false"},
        {"Net_GetLobbyPlayerReady(1)", "false"},
    };
    std::vector<std::string> calls;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        calls.push_back(c.call);
        expected.push_back(c.result);
    }
    EXPECT_EQ(Run(calls), expected);
    EXPECT_EQ(Run({"Net_GetLobbyPlayerReady(0)"}), std::vector<std::string>{"false"});
    RunSnippet("Net_SetReady(true);");
    EXPECT_EQ(Run({"Net_GetLobbyPlayerReady(0)"}), std::vector<std::string>{"true"});
    RunSnippet("Net_Disconnect();");
    EXPECT_EQ(Run({"Net_GetRole()", "Net_GetLocalPlayerId()"}), (std::vector<std::string>{"0", "255"}));
}

} // namespace
} // namespace Orvek::Scripting::Testing
