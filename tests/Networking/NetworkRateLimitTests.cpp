#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "SessionFixture.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::InMemoryTransport;
using Testing::JoinRequestPayload;
using Testing::KeyedPeer;
using Testing::LogCapture;
using Testing::Plain;

using RateLimits = Session;

/// A tagged datagram of an invalid type: one violation of a verified sender.
std::vector<uint8_t> Junk(KeyedPeer& peer) { return peer.Tag(Plain(static_cast<NetMessageType>(30), {})); }

TEST_F(RateLimits, AVerifiedPlayerBurstsFiftyThenAboutTwoHundredASecond)
{
    NetworkSystem& host = Host();
    KeyedPeer& player = KeyedClient(host, "P");
    for (int i = 0; i < 51; ++i) {
        player.Send(player.Tagged(NetMessageType::Pong, {}));
    }
    host.Update(0.0f);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::RateLimited), 1u) << "the 51st of a burst";
    ASSERT_NE(host.GetSecurity().FindSenderRecord(player.Address()), nullptr);
    EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address())->violationCount, 1u) << "and charged";

    // Ten a frame at about eighteen frames a second: about 200 a second pass.
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < 10; ++i) {
            player.Send(player.Tagged(NetMessageType::Pong, {}));
        }
        host.Update(0.055f);
    }
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::RateLimited), 1u);

    // Bytes: 46 datagrams of 1,400 bytes fit in 65,536 tokens, the 47th does not.
    host.Update(1.0f);
    const std::vector<uint8_t> big(1352, 0);
    for (int i = 0; i < 47; ++i) {
        player.Send(player.Tagged(NetMessageType::RPCCall, big));
    }
    host.Update(0.0f);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::RateLimited), 2u);
    EXPECT_EQ(host.GetPlayerCount(), 2);
}

TEST_F(RateLimits, TenViolationsWithinTenSecondsBanAndKick)
{
    NetworkSystem& host = Host();
    host.Update(0.05f); // a violation at clock 0 starts no window
    KeyedPeer& player = KeyedClient(host, "P");
    KeyedPeer& other = KeyedClient(host, "Q");
    LogCapture log;
    // Nine, a pause of more than the window, one more: the count starts again.
    for (int i = 0; i < 9; ++i) {
        player.Send(Junk(player));
    }
    host.Update(0.0f);
    // Pongs keep both players from timing out over the long updates below.
    player.Send(player.Tagged(NetMessageType::Pong, {}));
    other.Send(other.Tagged(NetMessageType::Pong, {}));
    host.Update(10.5f);
    player.Send(Junk(player));
    host.Update(0.0f);
    ASSERT_NE(host.GetSecurity().FindSenderRecord(player.Address()), nullptr);
    EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address())->violationCount, 1u);

    for (int i = 0; i < 9; ++i) {
        player.Send(Junk(player));
    }
    player.Socket().DropWaiting();
    host.Update(0.0f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Banning sender (reason: invalid message type)"));
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 1 disconnected"));
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the other player stays";
    EXPECT_GE(player.ReceiveVerified(), 1) << "the kicked player is told, under its key";

    // Banned for 30 s: its address is not even answered.
    const auto request = Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("P", player.PublicKey()));
    player.Send(request);
    other.Send(other.Tagged(NetMessageType::Pong, {}));
    host.Update(29.0f);
    player.Send(request);
    host.Update(0.0f);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::Banned), 2u);
    EXPECT_EQ(player.Socket().Waiting(), 0u);
    host.Update(1.5f);
    EXPECT_TRUE(player.JoinHost(host, kHostPort, "P")) << "free again when the ban ends";
    EXPECT_EQ(host.GetPlayerCount(), 3);
}

TEST_F(RateLimits, BanSecondsZeroKicksWithoutHoldingOffAndMaxViolationsZeroCountsNothing)
{
    const struct {
        int maxViolations;
        float banSeconds;
        bool kicked;
    } cases[] = {{10, 0.0f, true}, {0, 30.0f, false}};
    for (const auto& c : cases) {
        systems.clear();
        peers.clear();
        NetworkSystem& host = Host();
        host.Update(0.05f); // a violation at clock 0 starts no window
        host.GetConfig().maxViolations = c.maxViolations;
        host.GetConfig().banSeconds = c.banSeconds;
        KeyedPeer& player = KeyedClient(host, "P");
        for (int i = 0; i < 12; ++i) {
            player.Send(Junk(player));
        }
        host.Update(0.0f);
        EXPECT_EQ(host.GetPlayerCount(), c.kicked ? 1 : 2) << c.maxViolations;
        if (c.kicked) {
            EXPECT_TRUE(player.JoinHost(host, kHostPort, "P")) << "not held off";
        } else {
            EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address()), nullptr) << "nothing counted";
        }
    }
}

TEST_F(RateLimits, AClientChargesOnlyItsVerifiedHost)
{
    KeyedPeer fakeHost(network);
    ASSERT_TRUE(fakeHost.Socket().Bind(kHostPort));
    NetworkSystem& client = Join("C");
    ASSERT_TRUE(fakeHost.AdmitClient(client, kHostPort, 1));
    client.Update(0.05f); // a violation at clock 0 starts no window
    InMemoryTransport* clientSocket = network.At(40000);
    LogCapture log;
    // Junk under the host's address, untagged: ignored.
    for (int i = 0; i < 10; ++i) {
        const auto junk = Plain(static_cast<NetMessageType>(30), std::vector<uint8_t>(40, 0));
        clientSocket->Deliver(kHostAddress, junk.data(), static_cast<int32_t>(junk.size()));
    }
    client.Update(0.0f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetSecurity().GetSenderRecordCount(), 0u);
    // Ten from the verified host: the client leaves.
    for (int i = 0; i < 10; ++i) {
        fakeHost.Send(Junk(fakeHost));
    }
    client.Update(0.0f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Disconnecting due to protocol violation (invalid message type)"));
    EXPECT_EQ(client.GetRole(), NetworkRole::None);
}

TEST_F(RateLimits, OwnershipRequestsAboveTheRateAreHeldBackAndBan)
{
    NetworkSystem& host = Host();
    host.Update(0.05f); // a violation at clock 0 starts no window
    KeyedPeer& player = KeyedClient(host, "P");
    KeyedPeer& other = KeyedClient(host, "Q");
    LogCapture log;
    const std::vector<uint8_t> request = {0, 0, 0, 1};
    // The first is taken (its id is unknown, so it changes nothing), the next eight come too soon.
    for (int i = 0; i < 9; ++i) {
        player.Send(player.Tagged(NetMessageType::OwnershipRequest, request));
    }
    host.Update(0.0f);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::OwnershipRateLimited), 8u);
    ASSERT_NE(host.GetSecurity().FindSenderRecord(player.Address()), nullptr);
    EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address())->violationCount, 8u);
    EXPECT_EQ(log.Count("NetworkSystem: Ownership request rate-limited for player 1"), 1u) << "the rest held back";
    EXPECT_TRUE(log.Contains("NetworkSystem: Ownership request rate-limited for player 1 (0ms since last)"));
    EXPECT_EQ(host.GetPlayerCount(), 3);

    // A second later the warning comes again, with the count held back; the tenth violation bans.
    player.Send(player.Tagged(NetMessageType::Pong, {}));
    other.Send(other.Tagged(NetMessageType::Pong, {}));
    host.Update(1.1f);
    player.Send(player.Tagged(NetMessageType::OwnershipRequest, request)); // over half a second on: taken
    host.Update(0.0f);
    player.Send(player.Tagged(NetMessageType::OwnershipRequest, request));
    player.Send(player.Tagged(NetMessageType::OwnershipRequest, request));
    host.Update(0.0f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Ownership request rate-limited for player 1 (0ms since last) (7 similar "
                             "lines held back)"));
    EXPECT_TRUE(log.Contains("NetworkSystem: Banning sender (reason: ownership requests too frequent)"));
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the flooder is kicked, the other player stays";
}

TEST_F(RateLimits, SenderTablesArePrunedAndBounded)
{
    NetworkSystem& host = Host();
    host.Update(0.05f); // a violation at clock 0 starts no window
    LogCapture log;
    KeyedPeer keys(network);
    InMemoryTransport* hostSocket = network.At(kHostPort);
    const auto request = Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("S", keys.PublicKey()));
    // 257 strangers within a second: the oldest limiter makes room, and the newest is still answered.
    InMemoryTransport last(network);
    for (uint32_t i = 0; i < 256; ++i) {
        hostSocket->Deliver({0x0A000000u + i, 6000}, request.data(), static_cast<int32_t>(request.size()));
    }
    host.Update(0.1f);
    EXPECT_EQ(host.GetSecurity().GetUnknownSenderCount(), 256u);
    ASSERT_TRUE(last.Bind(0));
    hostSocket->Deliver(last.Address(), request.data(), static_cast<int32_t>(request.size()));
    host.Update(0.1f);
    EXPECT_EQ(host.GetSecurity().GetUnknownSenderCount(), 256u);
    EXPECT_EQ(last.Waiting(), 1u) << "a full table locks nobody out";
    EXPECT_EQ(log.Count("NetworkSystem: Unknown sender rate limiter map at capacity (256), replacing the oldest entry"),
              1u);
    EXPECT_EQ(host.GetPlayerCount(), 1) << "no stranger became a player";

    // Limiters go 10 s after they were last seen.
    host.Update(10.5f);
    host.Update(1.0f);
    EXPECT_EQ(host.GetSecurity().GetUnknownSenderCount(), 0u);

    // A banned player's record goes 60 s after its last violation once the ban is over; a record never banned
    // goes once its window is over and its player gone.
    KeyedPeer& banned = KeyedClient(host, "B");
    KeyedPeer& charged = KeyedClient(host, "C");
    for (int i = 0; i < 10; ++i) {
        banned.Send(Junk(banned));
    }
    charged.Send(Junk(charged));
    host.Update(0.0f);
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 2u);
    charged.Send(charged.Tagged(NetMessageType::Disconnect, {}));
    host.Update(11.0f);
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 1u) << "the charged player left and its window is over";
    for (int second = 0; second < 48; ++second) {
        host.Update(1.0f);
    }
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 1u) << "59 s after the ban";
    host.Update(1.0f);
    host.Update(1.0f);
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 0u);
}

TEST_F(RateLimits, AFloodFromThreeHundredAddressesLocksNoPlayerOut)
{
    NetworkSystem& host = Host();
    KeyedPeer& player = KeyedClient(host, "P");
    LogCapture log;
    InMemoryTransport* hostSocket = network.At(kHostPort);
    KeyedPeer keys(network);
    const auto request = Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("F", keys.PublicKey()));
    const auto junk = Plain(NetMessageType::LobbyReady, std::vector<uint8_t>(100, 1));
    NetworkSystem* joiner = nullptr;
    int sent = 0;
    for (int frame = 0; sent < 10000; ++frame) {
        // 250 a frame, mixed with the player's traffic, which must all get through.
        for (int i = 0; i < 250 && sent < 10000; ++i, ++sent) {
            const NetAddress from{0x0B000000u + static_cast<uint32_t>(sent % 300), static_cast<uint16_t>(7000)};
            const auto& datagram = sent % 3 == 0 ? request : junk;
            hostSocket->Deliver(from, datagram.data(), static_cast<int32_t>(datagram.size()));
        }
        if (frame % 4 == 0) {
            player.Send(player.Tagged(NetMessageType::LobbyReady, {static_cast<uint8_t>(frame / 4 % 2)}));
        }
        if (frame == 10) {
            joiner = &Join("Real");
        }
        Step(0.05f);
    }
    Step(0.5f);
    ASSERT_NE(joiner, nullptr);
    EXPECT_TRUE(joiner->IsConnected()) << "a real client joins meanwhile";
    EXPECT_EQ(host.GetPlayerCount(), 3) << "no flood sender became a player";
    EXPECT_LE(host.GetSecurity().GetUnknownSenderCount(), SessionSecurity::kMaxUnknownSenders);
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 0u) << "strangers are never recorded";
    EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address()), nullptr) << "the player was never refused";
    EXPECT_GT(host.GetSecurity().GetDropCount(DropReason::Unauthenticated), 6000u);
    const float seconds = static_cast<float>(10000 / 250 + 10) * 0.05f;
    EXPECT_LE(log.Count("Unknown sender rate limiter map at capacity"), static_cast<std::size_t>(seconds) + 1);
}

} // namespace
} // namespace Orvek::Networking
