/*
 * Checks the Net_ node types at two levels: as entries of the process-wide node registry, and as
 * nodes run against real network sessions. The catalogue test compares the registered text and
 * order with a table. The behaviour tests run nodes through RunNode and EvaluateNode, either with
 * no context or with one that On() points at the host or the client. Both systems draw their
 * transports from one in-memory network, and messages move between them as Step() updates the
 * pair, so a result that depends on the other side needs a Step() first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphBuilder.h"
#include "Networking/NetworkSystem.h"
#include "NodeValues.h"
#include "Scripting/ScriptServices.h"
#include "Support/InMemoryNetwork.h"
#include "Support/LogCapture.h"
#include "VisualScript/NodeRegistry.h"

// The network nodes on sessions of the in-memory network: a host and a client in one process, the clock stepped
// by the test.
namespace {

using namespace Orvek;
using Networking::NetworkRole;
using Networking::NetworkSystem;
using Testing::EvaluateNode;
using Testing::RunNode;
using VisualScript::ExecutionContext;
using VisualScript::Value;

using Testing::Int;
using Testing::Text;

// Exit indices compared with the next field of a RunNode result for the host and join nodes. The
// disconnect and call nodes are compared with a plain 0 in both the connected and the unconnected
// case.
constexpr int32_t kSuccess = 0;
constexpr int32_t kFailed = 1;

class NetworkNodeTest : public ::testing::Test {
protected:
    std::unique_ptr<NetworkSystem> MakeSystem()
    {
        // The factory goes back to the fixture's network for each transport, so host and client
        // meet on the same network and the client can reach a port the host opened.
        return std::make_unique<NetworkSystem>([this] { return network.MakeTransport(); });
    }
    /// A context whose services name only that system (the last one asked for).
    ExecutionContext On(NetworkSystem& system)
    {
        // There is one services object for the whole fixture and the context only points at it. A
        // later On() therefore redirects contexts made earlier too, so build the context in the
        // call that uses it, as the tests do, rather than keeping two side by side.
        services.network = &system;
        services.networkEntities = &system.GetReplication();
        services.rpcs = &system.GetRPCs();
        ExecutionContext context;
        context.services = &services;
        return context;
    }
    void Step(int frames)
    {
        // Each frame advances both sides by 50 ms, host first. Something the client sends during
        // its own update can be seen by the host in the next frame at the earliest.
        for (int i = 0; i < frames; ++i) {
            host->Update(0.05f);
            client->Update(0.05f);
        }
    }

    Scripting::ScriptServices services;
    // Must stay above the two systems. Members are built from top to bottom and destroyed in
    // reverse, so the network exists before MakeSystem() runs and outlives the systems whose
    // factories refer to it.
    Orvek::Testing::InMemoryNetwork network;
    std::unique_ptr<NetworkSystem> host = MakeSystem();
    std::unique_ptr<NetworkSystem> client = MakeSystem();
};

// What the node browser shows and searches, in the catalogue's order.
TEST(NetworkNodeCatalogueTest, TitlesDescriptionsAndKeywordsInOrder)
{
    const struct {
        const char* typeId;
        const char* title;
        const char* description;
        std::vector<std::string> keywords;
    } rows[] = {
        {"Net_HostGame",
         "Host Game",
         "Start hosting a multiplayer game on the specified port",
         {"network", "host", "server", "multiplayer", "lan"}},
        {"Net_JoinGame",
         "Join Game",
         "Join a multiplayer game at the given IP and port",
         {"network", "join", "connect", "client", "multiplayer"}},
        {"Net_Disconnect",
         "Disconnect",
         "Disconnect from the current multiplayer game",
         {"network", "disconnect", "leave", "quit"}},
        {"Net_IsConnected",
         "Is Connected",
         "Check if currently connected to a multiplayer game",
         {"network", "connected", "online", "status"}},
        {"Net_GetPing",
         "Get Ping",
         "Get the current network round-trip time in seconds",
         {"network", "ping", "latency", "rtt"}},
        {"Net_CallRPC",
         "Call RPC",
         "Call a remote procedure on all connected peers",
         {"network", "rpc", "remote", "call", "broadcast"}},
    };
    // Collects the ids in table order, so the same rows serve both the text checks and the order
    // check after the loop.
    std::vector<std::string> order;
    for (const auto& row : rows) {
        order.push_back(row.typeId);
        const VisualScript::NodeDefinition* node = VisualScript::NodeRegistry::Instance().FindNode(row.typeId);
        // Has to be an ASSERT, since the next checks dereference the node.
        ASSERT_NE(node, nullptr) << row.typeId;
        EXPECT_EQ(node->title, row.title);
        EXPECT_EQ(node->description, row.description);
        EXPECT_EQ(node->keywords, row.keywords);
    }
    // Catches what the loop cannot: an additional Net_ type, or the same types registered in
    // another order.
    EXPECT_EQ(Orvek::Testing::RegisteredTypeIds("Net_"), order);
    // Numbers 142 to 147 of the catalogue, between the 2D physics and the tween nodes.
    const auto all = VisualScript::NodeRegistry::Instance().All();
    std::size_t at = 0;
    // If the id is not found, at ends equal to the list size, and the ASSERT_LT below stops the
    // test before anything is indexed.
    while (at < all.size() && all[at]->typeId != "Net_HostGame") {
        ++at;
    }
    // The position is unsigned, so at - 1 would wrap round at 0. The six network nodes fill at to
    // at + 5, which makes at + 6 the first node after them.
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 6, all.size());
    EXPECT_EQ(all[at - 1]->typeId, "Physics2D_AddImpulse");
    EXPECT_EQ(all[at + 6]->typeId, "Tween_Position");
}

TEST_F(NetworkNodeTest, WithoutASessionEveryNodeTakesItsFallback)
{
    // No context is passed here, so no system is named. The nodes with a failure exit take it, the
    // other two still continue through exit 0, and the evaluated ones give false and zero.
    EXPECT_EQ(RunNode("Net_HostGame", {}).next, kFailed);
    EXPECT_EQ(RunNode("Net_JoinGame", {}).next, kFailed);
    EXPECT_EQ(RunNode("Net_Disconnect", {}).next, 0);
    EXPECT_EQ(RunNode("Net_CallRPC", {Text("Hello"), Text("x")}).next, 0);
    EXPECT_EQ(EvaluateNode("Net_IsConnected", {}), Value(false));
    EXPECT_EQ(EvaluateNode("Net_GetPing", {}), Value(0.0f));
}

TEST_F(NetworkNodeTest, HostJoinPingCallAndLeave)
{
    // Port 70000 is its low 16 bits; a second host follows "Failed" and the first goes on.
    EXPECT_EQ(RunNode("Net_HostGame", {Int(70000), Text("Hosty")}, On(*host)).next, kSuccess);
    // 70000 - 65536 = 4464, the port under which the network must now know the host.
    EXPECT_NE(network.At(4464), nullptr);
    Orvek::Testing::LogCapture log;
    EXPECT_EQ(RunNode("Net_HostGame", {Int(7777), Text("Again")}, On(*host)).next, kFailed);
    EXPECT_TRUE(log.Contains("NetworkSystem: Already connected, disconnect first"));
    // The refused second call must leave the running session alone: the role is unchanged and port
    // 7777 was never opened.
    EXPECT_EQ(host->GetRole(), NetworkRole::Host);
    EXPECT_EQ(network.At(7777), nullptr);

    // An Int where the address belongs takes the fallback, 127.0.0.1. "Success" comes before the host answers.
    EXPECT_EQ(RunNode("Net_JoinGame", {Int(5), Int(4464), Text("Joiner")}, On(*client)).next, kSuccess);
    EXPECT_TRUE(log.Contains("NetworkSystem: Connecting to 127.0.0.1:4464 as 'Joiner'"));
    EXPECT_EQ(EvaluateNode("Net_IsConnected", {}, On(*client)), Value(false));
    // 40 frames of 50 ms give both sides two simulated seconds to finish connecting; before them
    // the client still reports false.
    Step(40);
    EXPECT_EQ(EvaluateNode("Net_IsConnected", {}, On(*client)), Value(true));

    // Milliseconds: the round-trip time of frames of 50 ms is tens of them.
    const Value ping = EvaluateNode("Net_GetPing", {}, On(*client));
    // Guards the std::get<2> calls below, which throw when the value holds another alternative.
    ASSERT_EQ(ping.index(), 2u);
    // Exact float equality works because no Step() runs between evaluating the node and reading
    // the peer, so both come from the same measurement.
    EXPECT_EQ(std::get<2>(ping), client->GetPeers().front().roundTripTime * 1000.0f);
    EXPECT_GT(std::get<2>(ping), 5.0f);

    std::vector<uint32_t> sizes;
    // The handler keeps a reference to the local sizes, so the host may be stepped only while this
    // test body is running.
    host->GetRPCs().Register(
        "Hello", [&](uint8_t, const uint8_t*, uint32_t size) { sizes.push_back(size); }, false);
    EXPECT_EQ(RunNode("Net_CallRPC", {Text(""), Text("lost")}, On(*client)).next, 0);
    EXPECT_EQ(RunNode("Net_CallRPC", {Text("Hello"), Text("")}, On(*client)).next, 0);
    EXPECT_EQ(RunNode("Net_CallRPC", {Text("Hello"), Int(3)}, On(*client)).next, 0) << "an Int is no data: empty";
    EXPECT_EQ(RunNode("Net_CallRPC", {Text("Hello"), Text("abc")}, On(*client)).next, 0);
    Step(2);
    // Four calls were made and three arrive, in sending order: the empty text gives 0 bytes, the
    // Int gives 0 and "abc" gives 3.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{0, 0, 3})) << "an empty name sends nothing";

    EXPECT_EQ(RunNode("Net_Disconnect", {}, On(*client)).next, 0);
    // No Step() in between: the client must report the end of the session at once, without waiting
    // for the host.
    EXPECT_EQ(EvaluateNode("Net_IsConnected", {}, On(*client)), Value(false));
    EXPECT_EQ(EvaluateNode("Net_GetPing", {}, On(*client)), Value(0.0f));
}

} // namespace
