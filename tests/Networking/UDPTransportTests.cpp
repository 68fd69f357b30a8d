/*
 * Exercises the UDP socket layer and the network session above it over real loopback sockets, from
 * a single bind up to a keyed join. Tests bind port 0 and read back the port they were given, so
 * no number is fixed in advance. The result of a receive has three meanings here: a positive
 * length, 0 for nothing waiting, and -1 for a closed transport or a refused datagram. Delivery
 * takes its own time, so receivers are polled with short sleeps, and sessions move on only when
 * Update is called on them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "Networking/UDPTransport.h"
#include "Platform/SecureRandom.h"
#include "Platform/UdpSocket.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::LogCapture;

/// 127.0.0.1 as the transport keeps addresses: in network byte order.
const uint32_t kLoopback = [] {
    // The octets are copied in memory order, which is network order on any machine. A literal such
    // as 0x7F000001 would match only on a big-endian one.
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}();

/// Waits up to a second for a datagram; its length or what the last receive gave.
int32_t ReceiveWithin(INetworkTransport& transport, NetAddress& from, std::vector<uint8_t>& buffer)
{
    int32_t length = 0;
    // Only 0 keeps the loop waiting. A -1 ends it at once, so that a refused datagram is reported
    // to the test and not skipped.
    for (int i = 0; i < 200 && length == 0; ++i) {
        length = transport.ReceiveFrom(from, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (length == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return length;
}

TEST(UDPTransport, PortZeroBindsAFreePortAndSaysWhich)
{
    UDPTransport transport;
    LogCapture log;
    ASSERT_TRUE(transport.Bind(0));
    EXPECT_TRUE(transport.IsOpen());
    EXPECT_NE(transport.GetPort(), 0);
    EXPECT_TRUE(log.Contains("UDPTransport: Bound to port " + std::to_string(transport.GetPort())));
    // A lower bound, so that other holders of the socket library in the same process don't upset
    // the check.
    EXPECT_GE(Platform::SocketLibraryUsers(), 1);

    ASSERT_TRUE(transport.Bind(0)) << "a second bind closes the first socket";
    EXPECT_TRUE(log.Contains("UDPTransport: Socket closed"));
    EXPECT_NE(transport.GetPort(), 0);
}

TEST(UDPTransport, APortInUseFailsAndLeavesTheTransportClosed)
{
    // Stays in scope to the end of the test, so the port is still held when the second transport
    // asks for it.
    UDPTransport holder;
    ASSERT_TRUE(holder.Bind(0));
    UDPTransport second;
    LogCapture log;
    EXPECT_FALSE(second.Bind(holder.GetPort()));
    EXPECT_TRUE(log.Contains("UDPTransport: Failed to bind to port " + std::to_string(holder.GetPort())));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetPort(), 0);
}

TEST(UDPTransport, ClosedAndIdleTransportsAnswerAtOnce)
{
    UDPTransport transport;
    std::vector<uint8_t> buffer(1400);
    // Marker values: the last check can tell from them whether a receive wrote to the address.
    NetAddress from{1, 2};
    const uint8_t byte = 1;
    // Closed gives -1 and open but idle gives 0, so a caller can tell a dead transport from a
    // quiet one.
    EXPECT_EQ(transport.ReceiveFrom(from, buffer.data(), 1400), -1);
    EXPECT_FALSE(transport.SendTo({kLoopback, 9}, &byte, 1));
    {
        LogCapture log;
        transport.Close();
        EXPECT_TRUE(log.Lines().empty()) << "closing a closed transport logs nothing";
    }
    ASSERT_TRUE(transport.Bind(0));
    EXPECT_EQ(transport.ReceiveFrom(from, buffer.data(), 1400), 0);
    EXPECT_EQ(from, (NetAddress{1, 2})) << "nothing waiting leaves from untouched";
}

// The transport's bind switches the socket itself: a new socket waits in a receive until the switch is made.
TEST(UDPTransport, OnlyALiveSocketCanBeMadeNonBlocking)
{
    // No transport is involved here, so the test takes the socket library itself and gives it back
    // last, after the socket is closed.
    ASSERT_TRUE(Platform::AcquireSocketLibrary());
    const int socket = Platform::OpenUdpSocket();
    ASSERT_NE(socket, Platform::kNoSocket);
    EXPECT_TRUE(Platform::SetUdpSocketNonBlocking(socket));
    ASSERT_TRUE(Platform::BindUdpSocket(socket, 0));
    uint32_t address = 0;
    uint16_t port = 0;
    uint8_t byte = 0;
    // Had the switch not taken effect, this receive would block and the test would hang here.
    EXPECT_EQ(Platform::ReceiveUdpDatagram(socket, address, port, &byte, 1), 0) << "nothing waiting";
    Platform::CloseUdpSocket(socket);
    EXPECT_FALSE(Platform::SetUdpSocketNonBlocking(Platform::kNoSocket));
    Platform::ReleaseSocketLibrary();
}

// An empty datagram would read as "nothing waiting" and stop the caller's drain with datagrams still queued.
TEST(UDPTransport, AnEmptyDatagramIsTakenAndRefusedWithoutItsSender)
{
    ASSERT_TRUE(Platform::AcquireSocketLibrary());
    const int receiver = Platform::OpenUdpSocket();
    const int sender = Platform::OpenUdpSocket();
    ASSERT_NE(receiver, Platform::kNoSocket);
    ASSERT_NE(sender, Platform::kNoSocket);
    // Only the receiver is polled, so only it has to be non-blocking.
    ASSERT_TRUE(Platform::SetUdpSocketNonBlocking(receiver));
    ASSERT_TRUE(Platform::BindUdpSocket(receiver, 0));
    ASSERT_TRUE(Platform::BindUdpSocket(sender, 0));
    const uint8_t byte = 7;
    // The send reports false, yet the empty datagram does leave: it is the -1 that comes first in
    // the results below.
    EXPECT_FALSE(Platform::SendUdpDatagram(sender, kLoopback, Platform::BoundUdpPort(receiver), &byte, 0))
        << "no byte was taken";
    ASSERT_TRUE(Platform::SendUdpDatagram(sender, kLoopback, Platform::BoundUdpPort(receiver), &byte, 1));

    std::vector<int> results;
    uint32_t address = 1;
    uint16_t port = 2;
    uint8_t buffer[16] = {};
    // Stops at two results. An answer of 0 is polled again and not recorded, so results holds just
    // what was taken from the queue.
    for (int i = 0; i < 200 && results.size() < 2; ++i) {
        const int length = Platform::ReceiveUdpDatagram(receiver, address, port, buffer, sizeof(buffer));
        if (length == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (results.empty()) {
            EXPECT_EQ(address, 1u) << "a refused datagram leaves the sender untouched";
            EXPECT_EQ(port, 2);
        }
        results.push_back(length);
    }
    // The order matters: -1 shows that the empty datagram was removed from the queue, and the 1
    // after it that the next datagram could still be reached.
    EXPECT_EQ(results, (std::vector<int>{-1, 1}));
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, Platform::BoundUdpPort(sender));
    EXPECT_EQ(buffer[0], 7);
    Platform::CloseUdpSocket(sender);
    Platform::CloseUdpSocket(receiver);
    Platform::ReleaseSocketLibrary();
}

TEST(UDPTransport, DatagramsArriveWithTheirSenderAndOversizedOnesAreLost)
{
    UDPTransport receiver;
    UDPTransport sender;
    ASSERT_TRUE(receiver.Bind(0));
    ASSERT_TRUE(sender.Bind(0));
    const std::vector<uint8_t> big(1500, 0xAB);
    const std::vector<uint8_t> small = {1, 2, 3};
    // Sending 1,500 bytes succeeds. The loss happens at the receiving end, where the buffer holds
    // 1,400.
    ASSERT_TRUE(sender.SendTo({kLoopback, receiver.GetPort()}, big.data(), 1500));
    ASSERT_TRUE(sender.SendTo({kLoopback, receiver.GetPort()}, small.data(), 3));
    std::vector<uint8_t> buffer(1400);
    NetAddress from;
    EXPECT_EQ(ReceiveWithin(receiver, from, buffer), -1) << "a datagram longer than the buffer";
    // The long datagram is gone as a whole after its one -1. No remainder of it stands before the
    // small one.
    EXPECT_EQ(ReceiveWithin(receiver, from, buffer), 3);
    EXPECT_EQ(from, (NetAddress{kLoopback, sender.GetPort()}));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 3), small);
}

TEST(UDPTransport, ParsesDottedIPv4Only)
{
    EXPECT_EQ(ParseIPv4("127.0.0.1"), kLoopback);
    // Names are not looked up; only four numbers from 0 to 255 give an address.
    EXPECT_EQ(ParseIPv4("localhost"), 0u);
    EXPECT_EQ(ParseIPv4(""), 0u);
    EXPECT_EQ(ParseIPv4("256.1.1.1"), 0u);
    // 0 is also the failure value, so this address can't be told from text that did not parse.
    EXPECT_EQ(ParseIPv4("0.0.0.0"), 0u);
}

/// Two sessions over real loopback sockets.
class LoopbackSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A free port: bind 0, note it, let it go.
        UDPTransport finder;
        ASSERT_TRUE(finder.Bind(0));
        port = finder.GetPort();
        // Closed before the host starts, since a port still held would make the host's own bind
        // fail.
        finder.Close();
        ASSERT_TRUE(host.HostGame(port, "Host"));
    }

    /// Updates both sessions in real time until done() or a second has passed.
    template <typename Done>
    bool RunUntil(Done done, NetworkSystem& client, float seconds = 1.5f)
    {
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<float>(seconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = std::chrono::steady_clock::now();
            // Both sessions get the time that really passed, not a fixed 5 ms, so their timers
            // keep pace with the clock when a sleep overruns.
            const float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            // The host goes first: what it sends can reach the client in the same round, while the
            // client's messages wait for the host's next one.
            host.Update(dt);
            client.Update(dt);
            if (done()) {
                return true;
            }
        }
        return false;
    }

    uint16_t port = 0;
    NetworkSystem host;
};

TEST_F(LoopbackSession, AClientJoinsPingsAndLeaves)
{
    NetworkSystem client;
    LogCapture log;
    ASSERT_TRUE(client.JoinGame("127.0.0.1", port, "Guest"));
    ASSERT_TRUE(RunUntil([&] { return client.IsConnected(); }, client));
    EXPECT_EQ(client.GetLocalPlayerId(), 1);
    // Each side measures its own ping, so the wait lasts until both are above zero, with a longer
    // limit than the other waits.
    EXPECT_TRUE(RunUntil([&] { return client.GetPing() > 0.0f && host.GetPing() > 0.0f; }, client, 3.0f));

    client.Disconnect();
    // The one player left is the host itself.
    EXPECT_TRUE(RunUntil([&] { return host.GetPlayerCount() == 1; }, client));
    EXPECT_TRUE(log.Contains("NetworkSystem: Player 1 disconnected"));

    ASSERT_TRUE(client.JoinGame("127.0.0.1", port, "Guest"));
    ASSERT_TRUE(RunUntil([&] { return client.IsConnected(); }, client));
    EXPECT_EQ(client.GetLocalPlayerId(), 1) << "the id is free again";
    host.Disconnect();
    EXPECT_TRUE(RunUntil([&] { return client.GetRole() == NetworkRole::None; }, client));
    EXPECT_TRUE(log.Contains("NetworkSystem: Host disconnected"));
}

TEST_F(LoopbackSession, AJoinAndAPingBehindOversizedDatagramsAreAnsweredInTheSameUpdate)
{
    // A player joined by hand over a real socket, so the kernel's datagrams of 1,500 and 65,507 bytes come first.
    UDPTransport peer;
    ASSERT_TRUE(peer.Bind(0));
    X25519KeyPair keys;
    ASSERT_TRUE(MakeX25519KeyPair(&Platform::FillSecureRandom, keys));
    const NetAddress hostAddress{kLoopback, port};
    const std::vector<uint8_t> big(65507, 0);
    // A failed ASSERT in here ends only the lambda, and the test goes on after the call.
    const auto sendBehindOversized = [&](const std::vector<uint8_t>& datagram) {
        ASSERT_TRUE(peer.SendTo(hostAddress, big.data(), 1500));
        // 65,507 is the largest UDP payload over IPv4: 65,535 less 20 bytes of IP header and 8 of
        // UDP header.
        ASSERT_TRUE(peer.SendTo(hostAddress, big.data(), 65507));
        ASSERT_TRUE(peer.SendTo(hostAddress, datagram.data(), static_cast<int32_t>(datagram.size())));
        // Gives all three datagrams time to queue, so that the single Update below has to get past
        // both large ones to reach the third.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.Update(0.01f);
    };
    const auto request = [&](const uint8_t* cookie) {
        // The payload is built before the header, which carries its size. The first request goes
        // without a cookie; the second repeats the same name and key with the host's cookie behind
        // them.
        std::vector<uint8_t> payload;
        WriteString(payload, "Raw");
        payload.insert(payload.end(), keys.publicKey.begin(), keys.publicKey.end());
        if (cookie != nullptr) {
            payload.insert(payload.end(), cookie, cookie + kCookieSize);
        }
        std::vector<uint8_t> datagram;
        WritePacketHeader(datagram, {1, 0, 0, 0, 255, static_cast<uint16_t>(payload.size())});
        datagram.insert(datagram.end(), payload.begin(), payload.end());
        return datagram;
    };
    std::vector<uint8_t> buffer(1400);
    NetAddress from;
    sendBehindOversized(request(nullptr));
    ASSERT_EQ(ReceiveWithin(peer, from, buffer), 68) << "the key message";
    // Copied out because later receives reuse the buffer. The header takes 12 bytes, the host's
    // public key the 32 from offset 12, and the cookie starts at 44.
    const std::vector<uint8_t> answer(buffer.begin(), buffer.begin() + 68);
    uint8_t secret[32];
    ASSERT_TRUE(X25519SharedSecret(keys.privateKey.data(), answer.data() + 12, secret));
    SessionKeys session;
    // The player's public key goes before the host's; the order is part of the call and must not
    // be swapped.
    ASSERT_TRUE(DeriveSessionKeys(secret, keys.publicKey.data(), answer.data() + 12, session));
    sendBehindOversized(request(answer.data() + 44));
    ASSERT_EQ(host.GetPlayerCount(), 2);
    // Discards what the host sends after the join, up to the lobby state, so that the next receive
    // can be the pong. A receive that gives 0 or -1 ends the loop as well.
    while (ReceiveWithin(peer, from, buffer) > 0 && buffer[0] != static_cast<uint8_t>(NetMessageType::LobbyState)) {
    }

    std::vector<uint8_t> ping;
    WritePacketHeader(ping, {static_cast<uint8_t>(NetMessageType::Ping), 1, 0, 0, 1, 0});
    // 12 bytes of header, 4 of body and 32 of tag make 48. The tag covers the first 16 and is
    // written right behind them.
    ping.resize(12 + 4 + 32, 0);
    session.clientToHost.Tag(ping.data(), 16, ping.data() + 16);
    sendBehindOversized(ping);
    ASSERT_EQ(ReceiveWithin(peer, from, buffer), 48);
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(NetMessageType::Pong));
    uint8_t tag[32];
    // Each direction has its own key: the ping was tagged with clientToHost, so the pong must be
    // checked with hostToClient.
    session.hostToClient.Tag(buffer.data(), 16, tag);
    EXPECT_TRUE(ConstantTimeEqual(tag, buffer.data() + 16, 32)) << "the pong is tagged under the player's key";
}

} // namespace
} // namespace Orvek::Networking
