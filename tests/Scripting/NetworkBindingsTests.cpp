/*
 * Runs the script networking functions in short snippets and compares what they trace, as text,
 * with expected strings. The base fixture starts with no session in the host's services, and
 * BindSession supplies one when a test wants it. The derived fixture hosts on that session and
 * joins a second one over the same in-memory network, so the effect of a script call can be
 * checked at the far end. Traffic between the two is given time to arrive by Pump, which updates
 * both in turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Networking/NetworkSystem.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsNetworking.h"
#include "Scripting/ScriptEvents.h"
#include "Support/InMemoryNetwork.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

class NetworkBindings : public ScriptFixture {
protected:
    // The services hold raw pointers into the session member, and the host belongs to the base
    // fixture, so it outlives that member. Clearing them first means the base teardown runs with
    // no pointer to a session about to be destroyed.
    void TearDown() override
    {
        host.Services().network = nullptr;
        host.Services().networkEntities = nullptr;
        host.Services().rpcs = nullptr;
        ScriptFixture::TearDown();
    }

    /// The session and its parts to the scripts, as the player hands them.
    void BindSession()
    {
        host.Services().network = &session;
        host.Services().networkEntities = &session.GetReplication();
        host.Services().rpcs = &session.GetRPCs();
    }

    /// One script line per call; each traces what it returned.
    std::vector<std::string> Run(const std::vector<std::string>& expressions)
    {
        std::string body;
        for (const std::string& expression : expressions) {
            // Prefixing '' turns a bool or a number into text, so results of different types fit
            // one list of strings: Net_IsHost() becomes Trace('' + Net_IsHost()) and yields
            // "false".
            body += "  Trace('' + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    // Declared before the session, whose transport factory reads it through this. Members are
    // destroyed in reverse order, so the network is still there while the session shuts down.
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
    // Player id 255 is the answer for no local player, because 0 is a real id, the host's own. The
    // last entry is no call: it pins the script enum value of Client to 2.
    const std::vector<std::string> expected = {"false", "false", "false", "false", "0",     "255", "0",
                                               "0",     "0",     "0",     "",      "false", "2"};
    EXPECT_EQ(traced, expected);
    RunSnippet("Net_Disconnect(); Net_SetReady(true);");
    EXPECT_EQ(Run({"Net_RegisterEntity(5)"}), std::vector<std::string>{"0"});
    // The handler name must not be stored when there is no RPC service. Names last for the whole
    // process, so a stored 'NullContext' would use up one of the 64 places that the last test
    // fills exactly.
    RunSnippet("Net_UnregisterEntity(1); Net_RequestOwnership(1); Net_CallRPC('a', 1, 'x'); Net_CallRPCAll('a', 'x');"
               "Net_RegisterRPCHandler('NullContext');");
}

TEST_F(NetworkBindings, ArgumentsAreCheckedBeforeTheSessionSeesThem)
{
    BindSession();
    // The rows share one session and depend on their order. Five bad calls come first, and role 0
    // after them shows that none started anything. The valid host call then succeeds, which makes
    // the second host call and the join fail. Port 70000 must be refused before it is narrowed:
    // cut to 16 bits it would be 4464, a usable port.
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
    // The host sees its own ready flag at once, with no session update in between.
    EXPECT_EQ(Run({"Net_GetLobbyPlayerReady(0)"}), std::vector<std::string>{"true"});
    RunSnippet("Net_Disconnect();");
    // Disconnecting brings back the same answers as having no session: role 0 and player id 255.
    EXPECT_EQ(Run({"Net_GetRole()", "Net_GetLocalPlayerId()"}), (std::vector<std::string>{"0", "255"}));
}

/// The module's session hosting, with a client of its own in the same process.
class NetworkSessionBindings : public NetworkBindings {
protected:
    // Each session gets its world before it hosts or joins. A true result from JoinGame is not
    // taken as being connected: that is asserted only after Pump has let both sides exchange
    // messages. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        NetworkBindings::SetUp();
        session.GetReplication().SetWorld(&world);
        BindSession();
        ASSERT_TRUE(session.HostGame(7777, "Host"));
        client.GetReplication().SetWorld(&clientWorld);
        ASSERT_TRUE(client.JoinGame("127.0.0.1", 7777, "C"));
        Pump();
        ASSERT_TRUE(client.IsConnected());
    }
    void Pump()
    {
        // The session goes first in each round, so what the client sends in one round can be
        // handled by the session only in the next. Three rounds leave room for a request, a reply
        // and a follow-up.
        for (int i = 0; i < 3; ++i) {
            session.Update(0.05f);
            client.Update(0.05f);
        }
    }

    ECS::World world;
    ECS::World clientWorld;
    Networking::NetworkSystem client{[this] { return network.MakeTransport(); }};
};

TEST_F(NetworkSessionBindings, EntitiesAreRegisteredAsTheLocalPlayers)
{
    const ECS::Entity ball = world.CreateEntity();
    world.AddComponent(ball, ECS::NetworkIdentityComponent{});
    const std::string id = std::to_string(ball);
    // Registering the ball twice returns network id 1 both times, so a repeat takes no new id.
    // 12345 was never created here and still gets id 2.
    EXPECT_EQ(Run({"Net_RegisterEntity(" + id + ")", "Net_RegisterEntity(" + id + ")", "Net_RegisterEntity(12345)"}),
              (std::vector<std::string>{"1", "1", "2"}))
        << "any id is passed on";
    EXPECT_EQ(world.GetComponent<ECS::NetworkIdentityComponent>(ball)->ownerId, 0);
    Pump();
    EXPECT_EQ(client.GetReplication().GetCount(), 2u);
    RunSnippet("Net_UnregisterEntity(1);");
    Pump();
    EXPECT_EQ(client.GetReplication().GetCount(), 1u);
    EXPECT_EQ(session.GetReplication().GetCount(), 1u);
}

TEST_F(NetworkSessionBindings, CallsPassTheLowByteOfThePlayerAndBoundedPayloads)
{
    std::vector<std::string> heard;
    client.GetRPCs().Register(
        "Hello", [&](uint8_t, const uint8_t* data, uint32_t size) { heard.emplace_back(data, data + size); }, false);
    Orvek::Testing::LogCapture log;
    // Player 257 is cut to its low byte, 257 - 256 = 1, which reaches the client. The wrapper lets
    // payloads of up to 65536 bytes through, so the second big call gets as far as the RPC layer,
    // whose own limit of 1345 bytes stops it with a log line.
    RunSnippet("Net_CallRPC('Hello', 257, 'to one'); Net_CallRPCAll('Hello', 'to all');"
               "string big; big.resize(65537); Net_CallRPCAll('Hello', big);"
               "big.resize(65536); Net_CallRPC('Hello', 1, big);");
    Pump();
    EXPECT_EQ(heard, (std::vector<std::string>{"to one", "to all"}));
    EXPECT_FALSE(log.Contains("RPC broadcast payload too large")) << "65537 bytes: dropped by the wrapper, silently";
    EXPECT_TRUE(log.Contains("RPC payload too large: 65536 bytes (max 1345)"));
}

// The handler names are the module's for the whole run, so one test walks them from the first to the 65th.
TEST_F(NetworkSessionBindings, HandlersForwardCallsAsScriptEventsUpTo64Names)
{
    ScriptEventBus bus;
    bus.SetEngine(&host);
    host.Services().eventBus = &bus;
    Write("scripts/Rpc.as", R"(
void Heard(const string &in name) { Trace(name); }
void Listen(const string &in name) { Events_Listen("__rpc_" + name, Heard); Net_RegisterRPCHandler(name); }
void RegisterAgain(const string &in name) { Net_RegisterRPCHandler(name); }
)");
    ASSERT_TRUE(host.CompileScript("scripts/Rpc.as"));
    asIScriptModule* module = host.GetEngine()->GetModule("scripts_Rpc");
    const auto listen = [&](const std::string& name, const char* function = "Listen") {
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(module->GetFunctionByName(function));
        std::string argument = name;
        context->SetArgObject(0, &argument);
        EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
        host.ReleaseContext(context);
    };
    const auto call = [&](const std::string& name) {
        // The length is passed explicitly because the payload has a zero byte in the middle.
        // Player 0 is the host, where the script handlers are registered.
        client.GetRPCs().Call(name, 0, reinterpret_cast<const uint8_t*>("a\0b"), 3);
        Pump();
    };
    listen("Hello");
    Orvek::Testing::LogCapture log;
    listen("Hello", "RegisterAgain"); // nothing changes
    EXPECT_FALSE(log.Contains("RPC hash collision"));
    TraceLog().clear();
    call("Hello");
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"__rpc_Hello"});

    // The fields the event carries, though the bus hands listeners the name alone.
    EventData data;
    FillRPCEventData(data, 3, reinterpret_cast<const uint8_t*>("a\0b\0c"), 5);
    EXPECT_EQ(data.GetString("data"), std::string("a\0b\0c", 5));
    EXPECT_EQ(data.GetInt("sender"), 3);

    // "Hello" plus Name1 to Name63 makes 64 names, so Name63 is the last one accepted. Listen also
    // subscribes to the event of the 65th name, so its silence comes from the refused handler and
    // not from a missing listener.
    for (int i = 1; i < 64; ++i) {
        listen("Name" + std::to_string(i));
    }
    listen("TheSixtyFifth");
    TraceLog().clear();
    call("Name63");
    call("TheSixtyFifth");
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"__rpc_Name63"}) << "a 65th name is ignored";

    // The bus is local to this test and the fixture's teardown does not clear this pointer, so it
    // has to be reset before the bus goes out of scope.
    host.Services().eventBus = nullptr;
    TraceLog().clear();
    call("Hello");
    EXPECT_TRUE(TraceLog().empty()) << "no bus: the call is dropped";
    bus.Clear();
}

} // namespace
} // namespace Orvek::Scripting::Testing
