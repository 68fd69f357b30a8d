/*
 * Checks remote calls between in-memory systems: naming a procedure by hash, carrying a call to
 * its target, and refusing what is too large or malformed. A client's call goes to the host, which
 * runs it, relays it, or both, depending on the target byte: a player id, 0 for the host, or 255
 * for everybody. Handlers made by Heard record what arrived. The tests advance the session between
 * a call and its check, since delivery happens in the updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "SessionFixture.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::LogCapture;

/// What one system's handler of a procedure heard.
struct Heard {
    std::vector<uint8_t> sender;
    std::vector<std::vector<uint8_t>> data;

    // The handler keeps a pointer to this object, so a Heard must stay in place while it is
    // registered. Both lists grow together, one entry a call. The bytes are copied, so they can be
    // checked after the call has returned.
    RPCHandler Handler()
    {
        return [this](uint8_t from, const uint8_t* bytes, uint32_t size) {
            sender.push_back(from);
            data.emplace_back(bytes, bytes + size);
        };
    }
};

TEST(RPCNameHashTest, IsFnv1aOverSignedBytes)
{
    EXPECT_EQ(RPCNameHash("abc"), 0x1A47E90Bu);
    // As a signed char 0xE9 is -23, which widens to 0xFFFFFFE9, so the XOR also flips the upper 24
    // bits: 0x811C9DC5 becomes 0x7EE3622C before the multiplication by the prime.
    EXPECT_EQ(RPCNameHash("\xE9"), 0xEBF38B44u) << "the unsigned-byte form differs";
    EXPECT_EQ(RPCNameHash(""), 0x811C9DC5u);
}

TEST_F(Session, ANameWhoseHashIsTakenIsRefused)
{
    NetworkSystem& system = AddSystem();
    // The test means something only while these two words collide, so that is settled first.
    ASSERT_EQ(RPCNameHash("costarring"), RPCNameHash("liquid"));
    LogCapture log;
    Heard first;
    Heard second;
    system.GetRPCs().Register("costarring", first.Handler(), false);
    system.GetRPCs().Register("liquid", second.Handler(), false);
    EXPECT_TRUE(log.Contains("RPC hash collision: 'liquid' and 'costarring' produce the same hash 0x"));
    system.GetRPCs().Register("costarring", second.Handler(), false); // the same name replaces its handler

    NetworkSystem& host = system;
    ASSERT_TRUE(host.HostGame(kHostPort, "Hosty"));
    NetworkSystem& client = Join("C");
    Step(0.1f);
    client.GetRPCs().Call("costarring", 0, nullptr, 0);
    Step(0.05f);
    EXPECT_TRUE(first.sender.empty());
    EXPECT_EQ(second.sender.size(), 1u);
}

/// A host and three clients, ids 1 to 3, each with a handler of "Hello".
class Calls : public Session {
protected:
    void SetUp() override
    {
        host = &Host();
        for (const char* name : {"One", "Two", "Three"}) {
            clients.push_back(&Join(name));
        }
        Step(0.1f);
        // Ids follow the order of joining, so clients[i] has id i + 1 and its records are in
        // heard[i + 1]. The check guards that mapping, on which the tests below rest.
        ASSERT_EQ(clients[2]->GetLocalPlayerId(), 3);
        host->GetRPCs().Register("Hello", heard[0].Handler(), false);
        for (int i = 0; i < 3; ++i) {
            clients[i]->GetRPCs().Register("Hello", heard[i + 1].Handler(), false);
        }
    }

    std::size_t CallsAt(int system) const { return heard[system].sender.size(); }

    NetworkSystem* host = nullptr;
    std::vector<NetworkSystem*> clients;
    Heard heard[4]; // host, then the clients by id
};

TEST_F(Calls, TheHostRelaysEachCallUnderTheCallersId)
{
    // The zero in the middle shows that the data goes by its size and is not cut like a C string.
    const uint8_t data[] = {'h', 0, 'i'};
    // Player 1 to player 3, through a host that does not run it.
    clients[0]->GetRPCs().Call("Hello", 3, data, sizeof(data));
    Step(0.1f);
    EXPECT_EQ(CallsAt(0), 0u);
    EXPECT_EQ(CallsAt(2), 0u);
    ASSERT_EQ(CallsAt(3), 1u);
    EXPECT_EQ(heard[3].sender[0], 1) << "the caller, not the relaying host";
    EXPECT_EQ(heard[3].data[0], std::vector<uint8_t>(data, data + 3));

    // A broadcast from player 1 reaches the host and the other two, not player 1.
    clients[0]->GetRPCs().CallAll("Hello", data, sizeof(data));
    Step(0.1f);
    EXPECT_EQ(CallsAt(0), 1u);
    EXPECT_EQ(heard[0].sender.back(), 1);
    EXPECT_EQ(CallsAt(1), 0u);
    EXPECT_EQ(CallsAt(2), 1u);
    EXPECT_EQ(heard[2].sender.back(), 1);
    EXPECT_EQ(CallsAt(3), 2u);

    // The host's own calls: one player, then everybody; its own handler never runs.
    host->GetRPCs().Call("Hello", 2, nullptr, 0);
    host->GetRPCs().CallAll("Hello", data, 1);
    host->GetRPCs().Call("Hello", 9, data, 1); // nobody has id 9
    Step(0.1f);
    // The counters run on through the test. Player 2 has had one broadcast, then the host's direct
    // call and its broadcast, which makes 3; its second record is the direct call without data.
    EXPECT_EQ(CallsAt(0), 1u);
    EXPECT_EQ(CallsAt(1), 1u);
    EXPECT_EQ(CallsAt(2), 3u);
    EXPECT_EQ(heard[2].sender.back(), 0);
    EXPECT_TRUE(heard[2].data[1].empty()) << "a call of 0 bytes runs with size 0";
}

TEST_F(Calls, DataIsRefusedAboveWhatOneDatagramCarries)
{
    const struct {
        bool reliable;
        bool broadcast;
        uint32_t size;
        bool arrives;
    } cases[] = {
        {false, false, 1345, true}, {false, false, 1346, false}, {false, true, 1345, true}, {false, true, 1346, false},
        {true, false, 1342, true},  {true, false, 1343, false},  {true, true, 1342, true},  {true, true, 1343, false},
    };
    // A call carries 7 bytes before its data: 4 of hash, 1 of target, 2 of size. So 1345 + 7 =
    // 1352 bytes of payload, and a reliable call has 3 bytes less for its data.
    static_assert(RPCTable::MaxDataSize(false) == 1345 && RPCTable::MaxDataSize(true) == 1342);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.reliable ? " reliable" : "") << (c.broadcast ? " all" : ""));
        Heard big;
        for (NetworkSystem* system : {host, clients[0]}) {
            system->GetRPCs().Register("Big", big.Handler(), c.reliable);
        }
        const std::vector<uint8_t> data(c.size, 0x42);
        LogCapture log;
        if (c.broadcast) {
            host->GetRPCs().CallAll("Big", data.data(), c.size);
        } else {
            host->GetRPCs().Call("Big", 1, data.data(), c.size);
        }
        Step(0.1f);
        // Host and client share one record, and the other clients have no such procedure, so a
        // broadcast counted once shows that the host did not run its own call.
        EXPECT_EQ(big.data.size(), c.arrives ? 1u : 0u);
        if (!c.arrives) {
            const std::string max = std::to_string(c.size - 1);
            const std::string what = c.broadcast ? "RPC broadcast payload too large: " : "RPC payload too large: ";
            EXPECT_TRUE(log.Contains(what + std::to_string(c.size) + " bytes (max " + max + ")"));
            EXPECT_FALSE(log.Contains("Packet payload too large")) << "refused before the datagram is built";
        } else {
            EXPECT_EQ(big.data[0].size(), c.size);
        }
        // The record ends with this turn of the loop, so no handler may go on pointing to it.
        host->GetRPCs().Register("Big", nullptr, false);
        clients[0]->GetRPCs().Register("Big", nullptr, false);
        if (c.reliable) {
            Step(2.5f); // until the pings acknowledge it, or its resends run out
        }
    }
}

TEST_F(Session, CallsOfBadShapeAreDroppedAndUnknownOnesStillRelayed)
{
    NetworkSystem& host = Host();
    Testing::KeyedPeer& a = KeyedClient(host, "A");
    Testing::KeyedPeer& b = KeyedClient(host, "B");
    a.Socket().DropWaiting(); // B's arrival in the lobby
    Heard heard;
    host.GetRPCs().Register("Hello", heard.Handler(), false);
    // Builds a call by hand with the declared size apart from the bytes it really carries, so the
    // two can disagree.
    const auto call = [](const std::string& name, uint8_t target, uint16_t declared, std::size_t carried) {
        std::vector<uint8_t> payload;
        WriteU32(payload, RPCNameHash(name));
        WriteU8(payload, target);
        WriteU16(payload, declared);
        payload.resize(payload.size() + carried, 7);
        return payload;
    };
    LogCapture log;
    a.Send(a.Tagged(NetMessageType::RPCCall, call("Hello", 255, 10, 4)));
    host.Update(0.0f);
    EXPECT_TRUE(log.Contains("RPC data size mismatch (declared 10, remaining 4)"));
    // Aimed at the other player, the same mismatch is caught on the relay path, which has a
    // message of its own.
    a.Send(a.Tagged(NetMessageType::RPCCall, call("Hello", b.playerId, 10, 4)));
    host.Update(0.0f);
    EXPECT_TRUE(log.Contains("RPC forward rejected: data size mismatch (declared 10, remaining 4)"));
    EXPECT_TRUE(heard.sender.empty());
    EXPECT_EQ(b.ReceiveVerified(), 0) << "nothing relayed";

    // Bytes after the data are ignored by the handler and relayed with the rest.
    a.Send(a.Tagged(NetMessageType::RPCCall, call("Hello", 255, 2, 5)));
    a.Send(a.Tagged(NetMessageType::RPCCall, call("Unknown", 255, 0, 0)));
    host.Update(0.0f);
    ASSERT_EQ(heard.data.size(), 1u);
    EXPECT_EQ(heard.data[0].size(), 2u);
    EXPECT_EQ(heard.sender[0], a.playerId);
    EXPECT_EQ(b.ReceiveVerified(), 2) << "an unknown procedure's broadcast is relayed too";
    EXPECT_EQ(a.ReceiveVerified(), 0) << "not back to its caller";
}

} // namespace
} // namespace Orvek::Networking
