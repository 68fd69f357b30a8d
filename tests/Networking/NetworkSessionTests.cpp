#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::InMemoryNetwork;
using Testing::InMemoryTransport;
using Testing::LogCapture;

constexpr uint16_t kHostPort = 7777;
constexpr NetAddress kStranger{0x0A000001, 5000}; // 10.0.0.1, someone who is no peer

/// One host and its clients in one process, on the in-memory network, with the clock stepped by the test.
class Session : public ::testing::Test {
protected:
    NetworkSystem& AddSystem()
    {
        systems.push_back(std::make_unique<NetworkSystem>([this] { return network.MakeTransport(); }));
        return *systems.back();
    }

    NetworkSystem& Host(int maxPlayers = 16)
    {
        NetworkSystem& host = AddSystem();
        host.GetConfig().maxPlayers = maxPlayers;
        EXPECT_TRUE(host.HostGame(kHostPort, "Hosty"));
        return host;
    }

    NetworkSystem& Join(const std::string& name)
    {
        NetworkSystem& client = AddSystem();
        EXPECT_TRUE(client.JoinGame("127.0.0.1", kHostPort, name));
        return client;
    }

    /// Advances every system by seconds in frames of dt.
    void Step(float seconds, float dt = 0.05f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            for (auto& system : systems) {
                system->Update(dt);
            }
        }
    }

    /// Puts one datagram into the host's socket as if from.
    void SendToHost(const NetAddress& from, NetMessageType type, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> datagram;
        WritePacketHeader(datagram, {static_cast<uint8_t>(type), 0, 0, 0, 255, static_cast<uint16_t>(payload.size())});
        datagram.insert(datagram.end(), payload.begin(), payload.end());
        network.At(kHostPort)->Deliver(from, datagram.data(), static_cast<int32_t>(datagram.size()));
    }

    static std::vector<uint8_t> Name(const std::string& name)
    {
        std::vector<uint8_t> payload;
        WriteString(payload, name);
        return payload;
    }

    InMemoryNetwork network;
    std::vector<std::unique_ptr<NetworkSystem>> systems;
};

TEST_F(Session, PlayersGetTheSmallestFreeIdAndTheHostKeepsTheLobby)
{
    NetworkSystem& host = Host();
    LogCapture log;
    NetworkSystem& one = Join("One");
    NetworkSystem& two = Join("Two");
    NetworkSystem& three = Join("Three");
    Step(0.2f);
    EXPECT_EQ(one.GetLocalPlayerId(), 1);
    EXPECT_EQ(two.GetLocalPlayerId(), 2);
    EXPECT_EQ(three.GetLocalPlayerId(), 3);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 'Two' joined (id=2)"));
    EXPECT_TRUE(log.Contains("NetworkSystem: Connected to host, assigned player id 3"));
    EXPECT_EQ(host.GetPlayerCount(), 4);
    EXPECT_EQ(three.GetPlayerCount(), 2) << "a client counts itself and its host";
    ASSERT_EQ(one.GetLobby().size(), 4u);
    EXPECT_EQ(one.GetLobby()[0].name, "Hosty");
    EXPECT_TRUE(one.GetLobby()[0].isHost);
    EXPECT_EQ(one.GetLobby()[3].name, "Three");

    two.Disconnect();
    Step(0.2f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 2 disconnected"));
    EXPECT_EQ(host.GetPlayerCount(), 3);
    EXPECT_EQ(one.GetLobby().size(), 3u);
    EXPECT_EQ(two.GetLocalPlayerId(), 255);
    EXPECT_TRUE(two.GetLobby().empty());

    NetworkSystem& four = Join("Four");
    Step(0.2f);
    EXPECT_EQ(four.GetLocalPlayerId(), 2) << "player 2's id goes to the next joiner";
}

TEST_F(Session, MaxPlayersLimitsTheClients)
{
    const struct {
        int maxPlayers;
        int clients;
        int admitted;
    } cases[] = {{16, 16, 15}, {1, 1, 0}, {0, 20, 20}, {2, 2, 1}};
    for (const auto& c : cases) {
        systems.clear();
        NetworkSystem& host = Host(c.maxPlayers);
        LogCapture log;
        std::vector<NetworkSystem*> clients;
        for (int i = 0; i < c.clients; ++i) {
            clients.push_back(&Join("P" + std::to_string(i)));
        }
        Step(0.2f);
        EXPECT_EQ(host.GetPlayerCount(), 1 + c.admitted) << "maxPlayers " << c.maxPlayers;
        const int refused = c.clients - c.admitted;
        EXPECT_EQ(log.Count("NetworkSystem: Connection rejected: Server full"), static_cast<std::size_t>(refused))
            << "maxPlayers " << c.maxPlayers;
        if (refused > 0) {
            EXPECT_EQ(clients.back()->GetRole(), NetworkRole::None) << "a refused client ends its session";
        }
    }
}

TEST_F(Session, ALostAcceptIsRecoveredByTheResentRequest)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("Late");
    InMemoryTransport* hostSocket = network.At(kHostPort);
    hostSocket->SetSendsLost(true);
    Step(0.5f);
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the host admitted it";
    EXPECT_FALSE(client.IsConnected()) << "but its accept was lost";
    hostSocket->SetSendsLost(false);
    LogCapture log;
    Step(3.0f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetLocalPlayerId(), 1);
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the resent request takes no second slot";
    EXPECT_EQ(host.GetLobby().size(), 2u);
    EXPECT_FALSE(log.Contains("joined"));

    // A second accept on a connected client changes nothing.
    const NetAddress clientAddress = host.GetPeers().front().address;
    const uint8_t otherId = 9;
    host.SendPacket(clientAddress, NetMessageType::ConnectionAccept, &otherId, 1);
    Step(0.1f);
    EXPECT_EQ(client.GetLocalPlayerId(), 1);
}

TEST_F(Session, AnUnansweredJoinAsksEveryTwoSecondsAndGivesUpAfterTen)
{
    NetworkSystem& client = AddSystem();
    ASSERT_TRUE(client.JoinGame("127.0.0.1", 9, "Nobody"));
    // Listen at the port nobody hosts on, to count the requests.
    InMemoryTransport listening(network);
    ASSERT_TRUE(listening.Bind(9));
    LogCapture log;
    Step(9.9f, 0.1f);
    EXPECT_EQ(client.GetRole(), NetworkRole::Client);
    EXPECT_EQ(listening.Waiting(), 4u) << "at about 2, 4, 6 and 8 s; the first went out before anyone listened";
    Step(0.3f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Connection attempt timed out"));
    EXPECT_EQ(client.GetRole(), NetworkRole::None);
}

TEST_F(Session, AHostNameIsNoAddressAndItsJoinTimesOut)
{
    NetworkSystem& client = AddSystem();
    ASSERT_TRUE(client.JoinGame("localhost", kHostPort, "Named"));
    EXPECT_EQ(client.GetPeers().front().address, (NetAddress{0, kHostPort}));
    LogCapture log;
    Step(10.2f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Connection attempt timed out"));
}

TEST_F(Session, ASilentPeerTimesOutOnEitherSide)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("Quiet");
    Step(0.2f);
    ASSERT_TRUE(client.IsConnected());
    network.At(host.GetPeers().front().address.port)->SetSendsLost(true);
    LogCapture log;
    Step(10.5f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 1 timed out (10.")) << "the host drops the silent client";
    EXPECT_EQ(host.GetPlayerCount(), 1);
    EXPECT_EQ(host.GetLobby().size(), 1u);
    EXPECT_EQ(client.GetRole(), NetworkRole::Client) << "the host still pings the client";

    network.At(kHostPort)->SetSendsLost(true);
    Step(11.0f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 0 timed out"));
    EXPECT_EQ(client.GetRole(), NetworkRole::None);
}

TEST_F(Session, ReadyFlagsTravelBothWays)
{
    NetworkSystem& host = Host();
    NetworkSystem& one = Join("One");
    NetworkSystem& two = Join("Two");
    Step(0.2f);
    one.SetReady(true);
    host.SetReady(true);
    Step(0.2f);
    for (NetworkSystem* system : {&host, &one, &two}) {
        ASSERT_EQ(system->GetLobby().size(), 3u);
        EXPECT_TRUE(system->GetLobby()[0].ready);
        EXPECT_TRUE(system->GetLobby()[1].ready);
        EXPECT_FALSE(system->GetLobby()[2].ready);
    }
    one.SetReady(false);
    Step(0.2f);
    EXPECT_FALSE(two.GetLobby()[1].ready);
}

TEST_F(Session, TheHostsDisconnectEndsEveryClient)
{
    NetworkSystem& host = Host();
    NetworkSystem& one = Join("One");
    NetworkSystem& two = Join("Two");
    Step(0.2f);
    LogCapture log;
    host.Disconnect();
    Step(0.1f);
    EXPECT_EQ(log.Count("NetworkSystem: Host disconnected"), 2u);
    EXPECT_EQ(one.GetRole(), NetworkRole::None);
    EXPECT_EQ(two.GetPlayerCount(), 0);
    EXPECT_EQ(network.At(kHostPort), nullptr) << "the host's socket is closed";
    EXPECT_TRUE(host.HostGame(kHostPort, "Again")) << "and the next session can bind it";
}

TEST_F(Session, PingLossAndCountsAsScriptsSeeThem)
{
    NetworkSystem& host = Host();
    EXPECT_EQ(host.GetPing(), 0.0f) << "a host without clients";
    EXPECT_FALSE(host.HostGame(kHostPort, "Twice"));
    NetworkSystem& client = Join("One");
    Step(3.0f);
    EXPECT_GT(client.GetPing(), 0.0f);
    EXPECT_GT(host.GetPing(), 0.0f);
    EXPECT_EQ(host.GetPacketLossPercent(), 0.0f);
    EXPECT_LT(client.GetPacketLossPercent(), 50.0f);
    EXPECT_EQ(client.GetRole(), NetworkRole::Client);
    EXPECT_TRUE(host.IsConnected());
}

TEST_F(Session, JunkIsDroppedAndItsWarningsAreThrottled)
{
    NetworkSystem& host = Host();
    LogCapture log;
    const struct {
        std::vector<uint8_t> datagram;
        const char* line;
        std::size_t lines; // one line per kind and second: the later ones of a kind are held back
    } junk[] = {
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
         "NetworkSystem: Payload size mismatch (header=3, actual=0), dropping packet",
         1},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "NetworkSystem: Invalid message type 0, dropping packet", 1},
        {{22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "NetworkSystem: Invalid message type 22", 0},
        {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7},
         "NetworkSystem: Payload too small for message 12 (min=45, got=1)",
         1},
        {{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, "Invalid message type 0", 1}, // an envelope around type 0
    };
    for (const auto& j : junk) {
        for (int copy = 0; copy < 3; ++copy) {
            network.At(kHostPort)->Deliver(kStranger, j.datagram.data(), static_cast<int32_t>(j.datagram.size()));
        }
    }
    const uint8_t shortDatagram[11] = {5};
    network.At(kHostPort)->Deliver(kStranger, shortDatagram, 11);
    Step(0.05f);
    for (const auto& j : junk) {
        EXPECT_EQ(log.Count(j.line), j.lines) << j.line;
    }
    EXPECT_EQ(host.GetBytesReceived(), 15u * 12u + 3u + 3u * 3u + 11u) << "the 11 bytes are counted";
    EXPECT_EQ(host.GetPlayerCount(), 1);

    Step(1.0f);
    network.At(kHostPort)->Deliver(kStranger, junk[1].datagram.data(), 12);
    Step(0.05f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Invalid message type 0, dropping packet (8 similar lines held back)"));
}

TEST_F(Session, ANameWithControlBytesCannotForgeLogLines)
{
    NetworkSystem& host = Host();
    LogCapture log;
    SendToHost(kStranger, NetMessageType::ConnectionRequest, Name("Eve\n[ERROR] forged\x7F"));
    Step(0.05f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 'Eve?[ERROR] forged?' joined (id=1)"));
    ASSERT_EQ(host.GetLobby().size(), 2u);
    EXPECT_EQ(host.GetLobby()[1].name, "Eve\n[ERROR] forged\x7F") << "the lobby keeps the name as received";
}

TEST_F(Session, AClientHearsOnlyItsHost)
{
    Host();
    NetworkSystem& client = Join("One");
    Step(0.2f);
    // A stranger's reject would end the session if the client listened to it.
    std::vector<uint8_t> datagram;
    const std::vector<uint8_t> reason = Name("Server full");
    WritePacketHeader(datagram, {3, 0, 0, 0, 0, static_cast<uint16_t>(reason.size())});
    datagram.insert(datagram.end(), reason.begin(), reason.end());
    for (uint16_t port = 40000; port < 40010; ++port) {
        if (InMemoryTransport* socket = network.At(port)) {
            socket->Deliver(kStranger, datagram.data(), static_cast<int32_t>(datagram.size()));
        }
    }
    Step(0.1f);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(Session, APayloadNoReceiverCanTakeIsRefused)
{
    NetworkSystem& host = Host();
    LogCapture log;
    const std::vector<uint8_t> big(1389, 0);
    EXPECT_EQ(host.SendPacket(kStranger, NetMessageType::RPCCall, big.data(), big.size()), 0u);
    EXPECT_TRUE(log.Contains("Packet payload too large: 1389 bytes (max 1388)"));
    EXPECT_EQ(host.SendPacket(kStranger, NetMessageType::RPCCall, big.data(), 1388), 1400u);
}

TEST_F(Session, AnOversizedDatagramDoesNotStopTheReceive)
{
    NetworkSystem& host = Host();
    const std::vector<uint8_t> oversized(1500, 0);
    for (int i = 0; i < 3; ++i) {
        network.At(kHostPort)->Deliver(kStranger, oversized.data(), 1500);
    }
    SendToHost(kStranger, NetMessageType::ConnectionRequest, Name("After"));
    Step(0.05f);
    EXPECT_EQ(host.GetPlayerCount(), 2);
}

TEST_F(Session, ReliableMessagesAreResentUntilAcknowledged)
{
    NetworkSystem& host = Host();
    LogCapture log;
    const uint8_t payload[4] = {0, 0, 0, 7};
    InMemoryTransport stranger(network);
    ASSERT_TRUE(stranger.Bind(0));
    const NetAddress to = stranger.Address();
    host.SendReliable(to, NetMessageType::OwnershipRequest, payload, 4);
    Step(3.0f, 0.05f);
    EXPECT_EQ(stranger.Waiting(), 11u) << "sent once and again 10 times";
    EXPECT_EQ(log.Count("NetworkSystem: Reliable message dropped after 10 retries"), 1u);
    EXPECT_TRUE(host.GetReliableOutbox().empty());

    for (int i = 0; i < 1025; ++i) {
        host.SendReliable(to, NetMessageType::OwnershipRequest, payload, 4);
    }
    EXPECT_EQ(host.GetReliableOutbox().size(), 1024u);
    EXPECT_EQ(log.Count("Reliable outbox full (1024), dropping message"), 1u);
}

TEST_F(Session, AnAcknowledgementEmptiesTheOutboxAndTheEnvelopeIsHandled)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("One");
    Step(0.2f);
    const uint8_t ready = 1;
    // The client's ready flag, sent reliably: the host handles the inner message and its answers acknowledge it.
    client.SendReliable(client.GetPeers().front().address, NetMessageType::LobbyReady, &ready, 1);
    EXPECT_EQ(client.GetReliableOutbox().size(), 1u);
    Step(0.2f);
    EXPECT_TRUE(host.GetLobby()[1].ready);
    EXPECT_TRUE(client.GetReliableOutbox().empty());
}

} // namespace
} // namespace Orvek::Networking
