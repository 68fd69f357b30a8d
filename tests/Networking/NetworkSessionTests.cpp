/*
 * Runs whole hosts and clients against each other over an in-memory network, with time passed in
 * through Step or direct Update calls. The tests start sessions through the fixture, let datagrams
 * travel for a while and then look at roles, lobbies, counters and captured log lines. Some reach
 * below the systems to the sockets, to lose what one side sends or to put in datagrams by hand.
 * Joining takes several exchanges, so a client has its player id only after some updates; where
 * the order of datagrams matters, a test updates each side singly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "SessionFixture.h"
#include "Support/InMemoryNetwork.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::InMemoryNetwork;
using Testing::InMemoryTransport;
using Testing::KeyedPeer;
using Testing::LogCapture;

// Ids are handed out from the lowest free one, so an id names a slot and not a person: once player
// 2 has left, the same number means somebody else.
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
    // Clients hold no connection to each other, so their player count differs from the lobby size,
    // which comes from the host and covers everyone.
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
    // 255 is the id of a system without a session; leaving also empties its copy of the lobby.
    EXPECT_EQ(two.GetLocalPlayerId(), 255);
    EXPECT_TRUE(two.GetLobby().empty());

    NetworkSystem& four = Join("Four");
    Step(0.2f);
    EXPECT_EQ(four.GetLocalPlayerId(), 2) << "player 2's id goes to the next joiner";
}

// The host takes one of the places, so a limit of 16 admits 15 clients and a limit of 1 admits
// none. Zero means no limit: all 20 get in and the host counts 21 players.
TEST_F(Session, MaxPlayersLimitsTheClients)
{
    const struct {
        int maxPlayers;
        int clients;
        int admitted;
    } cases[] = {{16, 16, 15}, {1, 1, 0}, {0, 20, 20}, {2, 2, 1}};
    for (const auto& c : cases) {
        // The previous case's systems have to go before the next host starts on the same port.
        // References to them end here too, which is why host and clients are declared inside the
        // loop.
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
        // Each refused client logs the rejection once, so the count also shows that a refusal is
        // not followed by another attempt.
        EXPECT_EQ(log.Count("NetworkSystem: Connection rejected: Server full"), static_cast<std::size_t>(refused))
            << "maxPlayers " << c.maxPlayers;
        if (refused > 0) {
            EXPECT_EQ(clients.back()->GetRole(), NetworkRole::None) << "a refused client ends its session";
        }
    }
}

// The host admits the client at the second request, the one with the cookie, so a lost accept
// leaves the two sides disagreeing. Only the client's repeated request can settle that, and the
// host has to answer it from the slot it already gave.
TEST_F(Session, ALostAcceptIsRecoveredByTheResentRequest)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("Late");
    host.Update(0.05f);   // answers the request with its key
    client.Update(0.05f); // asks again with the cookie
    InMemoryTransport* hostSocket = network.At(kHostPort);
    hostSocket->SetSendsLost(true);
    host.Update(0.05f);
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the host admitted it";
    // Stays below the two seconds after which the client asks again, so the loss is still visible
    // here.
    Step(0.4f);
    EXPECT_FALSE(client.IsConnected()) << "but its accept was lost";
    hostSocket->SetSendsLost(false);
    // Begins after the first admission, so a "joined" line found in it could only come from a
    // second one.
    LogCapture log;
    Step(3.0f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetLocalPlayerId(), 1);
    EXPECT_EQ(host.GetPlayerCount(), 2) << "the resent request takes no second slot";
    EXPECT_EQ(host.GetLobby().size(), 2u);
    EXPECT_FALSE(log.Contains("joined"));

    // A second accept on a connected client changes nothing.
    const NetAddress clientAddress = host.GetPeers().front().address;
    // The payload of an accept is the one-byte player id; taking this one would turn player 1 into
    // player 9.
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
    // Stops just short of the ten seconds, so the attempt is still running while the requests are
    // counted. The 0.3 s that follow take it past the limit.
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
    // The join itself succeeds, with address 0 standing for text that is not a numeric address.
    // The failure shows up only through the timeout.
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
    // Loses only what the client sends. It still receives, so the two timeouts can be watched one
    // after the other.
    network.At(host.GetPeers().front().address.port)->SetSendsLost(true);
    LogCapture log;
    Step(10.5f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 1 timed out (10.")) << "the host drops the silent client";
    EXPECT_EQ(host.GetPlayerCount(), 1);
    EXPECT_EQ(host.GetLobby().size(), 1u);
    EXPECT_EQ(client.GetRole(), NetworkRole::Client) << "the host still pings the client";

    network.At(kHostPort)->SetSendsLost(true);
    // The client's wait counts from the last datagram it heard, not from the start of the test, so
    // it needs more than ten further seconds. It knows its host as player 0.
    Step(11.0f, 0.1f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 0 timed out"));
    EXPECT_EQ(client.GetRole(), NetworkRole::None);
}

// A client's flag goes to the host, which passes the lobby on to everyone; that is how Two learns
// about One. The lobby order is the host, One, Two.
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
    // Clearing the flag has to travel like setting it, so the lobby is sent on for either change.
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
    // A system that is already hosting refuses a second session and keeps the one it has, which
    // the join below then uses.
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

// Five kinds of junk, three copies each, make 15 violations. Drops are counted and charged one by
// one, while the log gets one line per kind and second, so the two totals differ on purpose.
TEST_F(Session, JunkIsDroppedAndItsWarningsAreThrottled)
{
    NetworkSystem& host = Host();
    host.GetConfig().maxViolations = 100; // the junk is a verified player's: it is charged, but not banned here
    KeyedPeer& player = KeyedClient(host, "Junky");
    LogCapture log;
    const struct {
        std::vector<uint8_t> datagram; // header and payload; the player tags each copy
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
    const uint32_t bytesBefore = host.GetBytesReceived();
    for (const auto& j : junk) {
        for (int copy = 0; copy < 3; ++copy) {
            player.Send(player.Tag(j.datagram));
        }
    }
    // One byte less than a header. It counts as received but adds no violation, so the total below
    // stays at 15.
    const uint8_t shortDatagram[11] = {5};
    network.At(kHostPort)->Deliver(player.Address(), shortDatagram, 11);
    Step(0.05f);
    for (const auto& j : junk) {
        EXPECT_EQ(log.Count(j.line), j.lines) << j.line;
    }
    // A tagged datagram without payload is 12 bytes of header and 36 of trailer. The one-byte
    // payloads add 3, the three-byte ones 9 and the short datagram 11: 743 in all.
    EXPECT_EQ(host.GetBytesReceived() - bytesBefore, 15u * 48u + 3u + 3u * 3u + 11u) << "the 11 bytes are counted";
    EXPECT_EQ(host.GetPlayerCount(), 2);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::SizeMismatch), 3u);
    // Three kinds share this reason: type 0, type 22 and the envelope around type 0.
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::InvalidType), 9u);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::TooSmall), 3u);
    ASSERT_NE(host.GetSecurity().FindSenderRecord(player.Address()), nullptr);
    EXPECT_EQ(host.GetSecurity().FindSenderRecord(player.Address())->violationCount, 15u)
        << "each one charged to the player";

    // Opens a new second for the throttle. Of the nine invalid types one was logged, so the next
    // line reports the other eight.
    Step(1.0f);
    player.Send(player.Tag(junk[1].datagram));
    Step(0.05f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Invalid message type 0, dropping packet (8 similar lines held back)"));
}

// Newline and 0x7F become question marks in the log line only, so one name cannot start a second
// line there.
TEST_F(Session, ANameWithControlBytesCannotForgeLogLines)
{
    NetworkSystem& host = Host();
    LogCapture log;
    KeyedClient(host, "Eve\n[ERROR] forged\x7F");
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
    // The size has to match the reason text, or the datagram could be dropped for its size and the
    // test would say nothing about its sender.
    WritePacketHeader(datagram, {3, 0, 0, 0, 0, static_cast<uint16_t>(reason.size())});
    datagram.insert(datagram.end(), reason.begin(), reason.end());
    // Tries a range of ports instead of asking for the client's; a port without a socket gives
    // null and is skipped.
    for (uint16_t port = 40000; port < 40010; ++port) {
        if (InMemoryTransport* socket = network.At(port)) {
            socket->Deliver(kStranger, datagram.data(), static_cast<int32_t>(datagram.size()));
        }
    }
    Step(0.1f);
    EXPECT_TRUE(client.IsConnected());
}

// A full datagram is 12 + 1352 + 36 = 1400 bytes. SendPacket returns the bytes sent, or 0 for a
// refusal; the stranger has no key, so its datagram lacks the 36-byte trailer and comes to 1364.
TEST_F(Session, APayloadNoReceiverCanTakeIsRefused)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("One");
    Step(0.2f);
    ASSERT_TRUE(client.IsConnected());
    LogCapture log;
    const std::vector<uint8_t> big(1353, 0);
    EXPECT_EQ(host.SendPacket(kStranger, NetMessageType::RPCCall, big.data(), big.size()), 0u);
    EXPECT_TRUE(log.Contains("Packet payload too large: 1353 bytes (max 1352)"));
    const NetAddress clientAddress = host.GetPeers().front().address;
    EXPECT_EQ(host.SendPacket(clientAddress, NetMessageType::RPCCall, big.data(), 1352), 1400u)
        << "the longest payload fills a receive buffer with its trailer";
    EXPECT_EQ(host.SendPacket(kStranger, NetMessageType::RPCCall, big.data(), 1352), 1364u) << "untagged";
}

TEST_F(Session, AnOversizedDatagramDoesNotStopTheReceive)
{
    NetworkSystem& host = Host();
    InMemoryTransport joiner(network);
    ASSERT_TRUE(joiner.Bind(0));
    // 100 bytes more than the 1400 of the longest datagram a system sends.
    const std::vector<uint8_t> oversized(1500, 0);
    for (int i = 0; i < 3; ++i) {
        network.At(kHostPort)->Deliver(joiner.Address(), oversized.data(), 1500);
    }
    // Lends only its public key to the request; the answer goes to the joiner's address, where it
    // is counted.
    KeyedPeer keys(network);
    const auto request =
        Testing::Plain(NetMessageType::ConnectionRequest, Testing::JoinRequestPayload("After", keys.PublicKey()));
    network.At(kHostPort)->Deliver(joiner.Address(), request.data(), static_cast<int32_t>(request.size()));
    // A single update on purpose: if the receive loop ended at an oversized datagram, the request
    // would still be waiting.
    host.Update(0.05f);
    EXPECT_EQ(joiner.Waiting(), 1u) << "the request behind them was answered in the same update";
}

TEST_F(Session, ReliableMessagesAreResentUntilAcknowledged)
{
    NetworkSystem& host = Host();
    LogCapture log;
    const uint8_t payload[4] = {0, 0, 0, 7};
    // Bound but never answering, so no acknowledgement arrives and its queue keeps every copy.
    InMemoryTransport stranger(network);
    ASSERT_TRUE(stranger.Bind(0));
    const NetAddress to = stranger.Address();
    host.GetReliable().Send(to, NetMessageType::OwnershipRequest, payload, 4, host.GetClock());
    Step(3.0f, 0.05f);
    EXPECT_EQ(stranger.Waiting(), 11u) << "sent once and again 10 times";
    EXPECT_EQ(log.Count("NetworkSystem: Reliable message dropped after 10 retries"), 1u);
    EXPECT_TRUE(host.GetReliable().GetOutbox().empty());

    // Relies on the outbox being empty again: 1024 messages fill it, and the last one is refused
    // with a single log line.
    for (int i = 0; i < 1025; ++i) {
        host.GetReliable().Send(to, NetMessageType::OwnershipRequest, payload, 4, host.GetClock());
    }
    EXPECT_EQ(host.GetReliable().GetOutbox().size(), 1024u);
    EXPECT_EQ(log.Count("Reliable outbox full (1024), dropping message"), 1u);
}

TEST_F(Session, AnAcknowledgementEmptiesTheOutboxAndTheEnvelopeIsHandled)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("One");
    Step(0.2f);
    const uint8_t ready = 1;
    // The client's ready flag, sent reliably: the host handles the inner message and its answers acknowledge it.
    client.GetReliable().Send(client.GetPeers().front().address, NetMessageType::LobbyReady, &ready, 1,
                              client.GetClock());
    // The message stays in the outbox from Send until its acknowledgement, whether or not it has
    // gone out.
    EXPECT_EQ(client.GetReliable().GetOutbox().size(), 1u);
    Step(0.2f);
    EXPECT_TRUE(host.GetLobby()[1].ready);
    EXPECT_TRUE(client.GetReliable().GetOutbox().empty());
}

TEST_F(Session, AReliableMessageIsAcknowledgedInTheFrameItArrives)
{
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("One");
    // Gets the regular pings out of the way, so that a pong seen below can only be the answer to
    // the reliable message.
    Step(1.1f); // past the first pings
    InMemoryTransport& toHost = *SocketOf(kHostAddress);
    // About an entity nobody has: its handler sends nothing back that could carry the acknowledgement.
    const uint8_t payload[4] = {0, 0, 0, 9};
    host.GetReliable().Send(host.GetPeers()[0].address, NetMessageType::OwnershipRevoked, payload, 4, host.GetClock());
    // Empties the host's queue before the client runs, so that what is counted next comes from
    // this one update.
    toHost.DropWaiting();
    client.Update(0.01f);
    ASSERT_EQ(toHost.Waiting(), 1u);
    // With no reply to ride on, the acknowledgement travels in the header of a pong; the first
    // byte of a datagram is its type.
    EXPECT_EQ(toHost.CopyWaiting(0)[0], static_cast<uint8_t>(NetMessageType::Pong));
    host.Update(0.01f);
    EXPECT_TRUE(host.GetReliable().GetOutbox().empty()) << "sent once";
    // The debt is paid once: a further update without new messages must not send another pong.
    client.Update(0.01f);
    EXPECT_EQ(toHost.Waiting(), 0u) << "nothing owed, nothing sent";
}

} // namespace
} // namespace Orvek::Networking
