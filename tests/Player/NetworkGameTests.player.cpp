#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Networking/UDPTransport.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "Support/Sanitizers.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kHostGame = fs::path(ORVEK_TEST_FIXTURES) / "network-host-game";
const fs::path kJoinGame = fs::path(ORVEK_TEST_FIXTURES) / "network-join-game";
const fs::path kRelayJoinGame = fs::path(ORVEK_TEST_FIXTURES) / "network-relay-join-game";
const fs::path kReplicationHost = fs::path(ORVEK_TEST_FIXTURES) / "network-replication-host-game";
const fs::path kReplicationGuest = fs::path(ORVEK_TEST_FIXTURES) / "network-replication-guest-game";
const fs::path kReplicationSecond = fs::path(ORVEK_TEST_FIXTURES) / "network-replication-second-game";

/// A port nobody holds right now: bound as 0, noted and let go.
uint16_t FreePort()
{
    Orvek::Networking::UDPTransport finder;
    return finder.Bind(0) ? finder.GetPort() : 0;
}

/// Gives a copy of a fixture game the port its scripts and graphs talk on.
void SetPort(const fs::path& game, uint16_t port)
{
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string text = PlayerTesting::ReadText(entry.path());
        const std::size_t at = text.find("47777");
        if (at != std::string::npos) {
            text.replace(at, 5, std::to_string(port));
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
        }
    }
}

/// A game played in its own folder on its own display.
struct Game {
    std::unique_ptr<PlayerTesting::GameRun> run;
    PlayerProcess* player = nullptr;

    ::testing::AssertionResult Start(const fs::path& game, uint16_t port, bool packed, const std::string& settings)
    {
        run = std::make_unique<PlayerTesting::GameRun>(game, packed,
                                                       [port](const fs::path& copy) { SetPort(copy, port); });
        player = &run->Player();
        if (!settings.empty()) {
            // The session settings file beside the game, where the player reads it.
            PlayerTesting::WriteFile(run->Folder() / "config" / "network_settings.json", settings);
        }
        return run->Play();
    }

    ::testing::AssertionResult Close() { return run->Close(); }
};

class NetworkGameTest : public PlayerTesting::GameTest {};

// A packed host and a loose joiner on 127.0.0.1: join, lobby and pings, a leave and a second join, ready changes
// that get through while oversized datagrams stream at the host, and the silence of a closed joiner.
TEST_F(NetworkGameTest, TwoPlayersMeetInALobbyOverLoopback)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    Game host;
    ASSERT_TRUE(host.Start(kHostGame, port, true, R"({"maxPlayers": 2})"));
    ASSERT_TRUE(WaitForLog(*host.player, "NetworkSystem: Hosting on port " + portText + " as 'Hosty'", 60.0))
        << host.player->Log();
    Game guest;
    ASSERT_TRUE(guest.Start(kJoinGame, port, false, ""));
    ASSERT_TRUE(WaitForLog(*guest.player, "Guest: connected again as 1", 60.0)) << guest.player->Log();

    const std::string hostLog = host.player->Log();
    EXPECT_NE(hostLog.find("NetworkConfig: Loaded settings from '"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("UDPTransport: Bound to port " + portText), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Host: hosting started, role 1"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Host: lobby Hosty=ready Guest=ready players 2"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Host: ping above 0, loss 0"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("NetworkSystem: Player 1 disconnected"), std::string::npos) << hostLog;
    EXPECT_EQ(CountOf(hostLog, "NetworkSystem: Player 'Guest' joined (id=1)"), 2u) << hostLog;
    const std::string guestLog = guest.player->Log();
    EXPECT_NE(guestLog.find("NetworkSystem: Connecting to 127.0.0.1:" + portText + " as 'Guest'"), std::string::npos)
        << guestLog;
    EXPECT_NE(guestLog.find("NetworkSystem: Connected to host, assigned player id 1"), std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("Guest: lobby Hosty=ready Guest=ready"), std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("Guest: ping above 0, players 2"), std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("Guest: left, role 0, rejoining started"), std::string::npos) << guestLog;

    // The guest changes its ready flag twice a second; the host must still hear it through a stream of
    // datagrams too long for any receive buffer.
    Orvek::Networking::UDPTransport flood;
    ASSERT_TRUE(flood.Bind(0));
    const std::vector<uint8_t> oversized(1500, 0x5A);
    const std::size_t changesBefore = CountOf(host.player->Log(), "Host: lobby Hosty=ready Guest=");
    const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < floodEnd) {
        for (int i = 0; i < 50; ++i) {
            flood.SendTo({htonl(INADDR_LOOPBACK), port}, oversized.data(), 1500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each change is a lobby line; a loaded machine plays fewer frames, so two of the ten are enough.
    EXPECT_GE(CountOf(host.player->Log(), "Host: lobby Hosty=ready Guest=") - changesBefore, 2u) << host.player->Log();

    // A closed window sends nothing: the host notices the silence.
    const auto closedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(guest.Close());
    EXPECT_TRUE(WaitForLog(*host.player, "NetworkSystem: Player 1 timed out", 30.0)) << host.player->Log();
    const double silent = std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count();
    EXPECT_GE(silent, 9.0);
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(host.player->Log().find("[ERROR]"), std::string::npos) << host.player->Log();
}

TEST_F(NetworkGameTest, AFullHostRefusesTheJoiner)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Game host;
    ASSERT_TRUE(host.Start(kHostGame, port, false, R"({"maxPlayers": 1})"));
    ASSERT_TRUE(WaitForLog(*host.player, "NetworkSystem: Hosting on port", 60.0)) << host.player->Log();
    Game guest;
    ASSERT_TRUE(guest.Start(kJoinGame, port, false, ""));
    EXPECT_TRUE(WaitForLog(*guest.player, "NetworkSystem: Connection rejected: Server full", 60.0))
        << guest.player->Log();
    EXPECT_TRUE(guest.Close());
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(host.player->Log().find("Player 'Guest' joined"), std::string::npos);
}

using Bytes = std::vector<uint8_t>;

/// Stands between a joiner and its host on 127.0.0.1: forwards every datagram and keeps a copy of each, and sends
/// whatever the test asks under the address each side knows the other by (the relay's own).
class Relay {
public:
    explicit Relay(uint16_t hostPort) : m_Host{htonl(INADDR_LOOPBACK), hostPort}
    {
        m_Open = m_Socket.Bind(0);
        m_Thread = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        m_Stop = true;
        m_Thread.join();
    }

    bool IsOpen() const { return m_Open; }
    uint16_t Port() const { return m_Socket.GetPort(); }
    /// Copies of what each side sent so far.
    std::vector<Bytes> FromJoiner()
    {
        std::lock_guard lock(m_Mutex);
        return m_FromJoiner;
    }
    std::vector<Bytes> FromHost()
    {
        std::lock_guard lock(m_Mutex);
        return m_FromHost;
    }
    void ToHost(const Bytes& datagram) { Send(m_Host, datagram); }
    void ToJoiner(const Bytes& datagram)
    {
        std::lock_guard lock(m_Mutex);
        m_Socket.SendTo(m_Joiner, datagram.data(), static_cast<int32_t>(datagram.size()));
    }

private:
    void Send(const Orvek::Networking::NetAddress& to, const Bytes& datagram)
    {
        std::lock_guard lock(m_Mutex);
        m_Socket.SendTo(to, datagram.data(), static_cast<int32_t>(datagram.size()));
    }

    void Run()
    {
        uint8_t buffer[2048];
        while (!m_Stop) {
            Orvek::Networking::NetAddress from;
            int32_t length = 0;
            {
                std::lock_guard lock(m_Mutex);
                length = m_Socket.ReceiveFrom(from, buffer, sizeof(buffer));
                if (length > 0) {
                    const Bytes datagram(buffer, buffer + length);
                    if (from == m_Host) {
                        m_FromHost.push_back(datagram);
                        m_Socket.SendTo(m_Joiner, buffer, length);
                    } else {
                        m_Joiner = from;
                        m_FromJoiner.push_back(datagram);
                        m_Socket.SendTo(m_Host, buffer, length);
                    }
                }
            }
            if (length <= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }

    Orvek::Networking::UDPTransport m_Socket;
    Orvek::Networking::NetAddress m_Host;
    Orvek::Networking::NetAddress m_Joiner;
    std::mutex m_Mutex;
    std::vector<Bytes> m_FromJoiner;
    std::vector<Bytes> m_FromHost;
    std::atomic<bool> m_Stop{false};
    bool m_Open = false;
    std::thread m_Thread;
};

/// Whether any 32 bytes of material, as an HMAC-SHA256 key, verify the trailer of datagram.
bool AnyKeyVerifies(const std::vector<Bytes>& material, const Bytes& datagram)
{
    if (datagram.size() < 48) {
        return false;
    }
    for (const Bytes& bytes : material) {
        for (std::size_t at = 0; at + 32 <= bytes.size(); ++at) {
            uint8_t tag[32];
            unsigned int length = 0;
            HMAC(EVP_sha256(), bytes.data() + at, 32, datagram.data(), datagram.size() - 32, tag, &length);
            if (std::memcmp(tag, datagram.data() + datagram.size() - 32, 32) == 0) {
                return true;
            }
        }
    }
    return false;
}

// A packed host and a loose joiner meet through a relay that holds every byte of their exchange. It cannot
// verify the host's tags with any of it; its replays, forgeries, cut and untagged datagrams, oversized ones and
// a flood of join requests from 300 other addresses are all refused without harm to the session. Last, the
// joiner sends 100 ready changes in one frame and is banned for it.
TEST_F(NetworkGameTest, ARelayInTheMiddleCannotForgeReplayOrFloodTheSession)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Relay relay(port);
    ASSERT_TRUE(relay.IsOpen());
    Game host;
    ASSERT_TRUE(host.Start(kHostGame, port, true, ""));
    ASSERT_TRUE(WaitForLog(*host.player, "NetworkSystem: Hosting on port", 60.0)) << host.player->Log();
    Game guest;
    ASSERT_TRUE(guest.Start(kRelayJoinGame, relay.Port(), false, ""));
    ASSERT_TRUE(WaitForLog(*guest.player, "Guest: connected as 1", 60.0)) << guest.player->Log();
    // The first ready change: the joiner has sent tagged datagrams of its own.
    ASSERT_TRUE(WaitForLog(*host.player, "Host: lobby Hosty=ready Guest=waiting", 30.0)) << host.player->Log();
    const long memoryBefore = PlayerTesting::ResidentKilobytes(host.player->Pid());

    EXPECT_NE(host.player->Log().find("NetworkSystem: Session key generated for HMAC authentication"),
              std::string::npos);
    const std::string guestLog = guest.player->Log();
    EXPECT_NE(guestLog.find("NetworkSystem: Received session key from host, authentication enabled"), std::string::npos)
        << guestLog;
    EXPECT_NE(guestLog.find("NetworkSystem: Connected to host, assigned player id 1"), std::string::npos) << guestLog;

    // Every byte of the exchange, tried as a key on the host's tags.
    std::vector<Bytes> exchange;
    for (const Bytes& d : relay.FromJoiner()) {
        if (!d.empty() && d[0] == 1) {
            exchange.push_back(d);
        }
    }
    for (const Bytes& d : relay.FromHost()) {
        if (!d.empty() && d[0] == 21) {
            exchange.push_back(d);
        }
    }
    ASSERT_GE(exchange.size(), 3u) << "two requests and the key message";
    // The tagged datagrams of each side, to be replayed, forged and cut.
    const auto tagged = [](const std::vector<Bytes>& all) {
        std::vector<Bytes> kept;
        for (const Bytes& d : all) {
            if (d.size() >= 48 && d[0] != 1 && d[0] != 21) {
                kept.push_back(d);
            }
        }
        return kept;
    };
    const auto waitedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tagged(relay.FromJoiner()).size() < 3 && std::chrono::steady_clock::now() < waitedUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<Bytes> fromHost = tagged(relay.FromHost());
    const std::vector<Bytes> fromJoiner = tagged(relay.FromJoiner());
    ASSERT_GE(fromHost.size(), 3u);
    ASSERT_GE(fromJoiner.size(), 3u);
    for (const Bytes& d : fromHost) {
        EXPECT_FALSE(AnyKeyVerifies(exchange, d)) << "a tag of type " << static_cast<int>(d[0]);
    }

    const auto flip = [](Bytes d, std::size_t at) {
        d[at] ^= 0x20;
        return d;
    };
    const auto cut = [](Bytes d, std::size_t length) {
        d.resize(length);
        return d;
    };
    const Bytes& lastJoiner = fromJoiner.back();
    const Bytes& lastHost = fromHost.back();
    for (std::size_t i = fromJoiner.size() - 3; i < fromJoiner.size(); ++i) {
        relay.ToHost(fromJoiner[i]);
    }
    for (std::size_t i = fromHost.size() - 3; i < fromHost.size(); ++i) {
        relay.ToJoiner(fromHost[i]);
    }
    relay.ToHost(flip(lastJoiner, 12));
    relay.ToJoiner(flip(lastHost, lastHost.size() - 1));
    relay.ToHost(cut(lastJoiner, 40));
    relay.ToJoiner(cut(lastHost, 40));
    const Bytes disconnect = {4, 0, 9, 0, 0, 0, 0, 0, 0, 1, 0, 0}; // untagged, under each side's address
    relay.ToHost(disconnect);
    relay.ToJoiner(disconnect);
    relay.ToHost(Bytes(1500, 0x5A));
    relay.ToJoiner(Bytes(1500, 0x5A));

    // Join requests from 300 other addresses: by name only (unanswered), and with a key but no cookie (answered
    // with a key message, under 1.5 times their size).
    std::vector<std::unique_ptr<Orvek::Networking::UDPTransport>> strangers;
    const Orvek::Networking::NetAddress hostAddress{htonl(INADDR_LOOPBACK), port};
    std::mt19937 random(7);
    const Bytes nameOnly = {1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 6, 5, 'F', 'l', 'o', 'o', 'd'};
    for (int i = 0; i < 300; ++i) {
        strangers.push_back(std::make_unique<Orvek::Networking::UDPTransport>());
        ASSERT_TRUE(strangers.back()->Bind(0));
        strangers.back()->SendTo(hostAddress, nameOnly.data(), static_cast<int32_t>(nameOnly.size()));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Bytes keyed = {1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 38, 5, 'F', 'l', 'o', 'o', 'd'};
    keyed.resize(12 + 6 + 32);
    for (int i = 0; i < 300; ++i) {
        uint8_t answer[2048];
        Orvek::Networking::NetAddress from;
        EXPECT_EQ(strangers[i]->ReceiveFrom(from, answer, sizeof(answer)), 0) << "a name-only request is answered";
        if (i < 30) {
            for (std::size_t b = 18; b < keyed.size(); ++b) {
                keyed[b] = static_cast<uint8_t>(random());
            }
            strangers[i]->SendTo(hostAddress, keyed.data(), static_cast<int32_t>(keyed.size()));
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int answered = 0;
    for (int i = 0; i < 30; ++i) {
        uint8_t answer[2048];
        Orvek::Networking::NetAddress from;
        const int32_t length = strangers[i]->ReceiveFrom(from, answer, sizeof(answer));
        if (length > 0) {
            ++answered;
            EXPECT_LT(length * 2, static_cast<int32_t>(keyed.size()) * 3) << "no amplification";
            EXPECT_EQ(answer[0], 21);
        }
    }
    EXPECT_GT(answered, 20) << "keyed requests are answered (a loaded host may lose a few)";

    // The joiner's ready changes still reach the host.
    const std::size_t changesBefore = CountOf(host.player->Log(), "Host: lobby Hosty=ready Guest=");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_GE(CountOf(host.player->Log(), "Host: lobby Hosty=ready Guest=") - changesBefore, 2u) << host.player->Log();

    std::string hostLog = host.player->Log();
    EXPECT_NE(hostLog.find("NetworkSystem: Replay detected (seq="), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("NetworkSystem: HMAC verification failed, dropping packet"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("NetworkSystem: Packet too small for auth tag, dropping"), std::string::npos) << hostLog;
    const std::string joinerLog = guest.player->Log();
    EXPECT_NE(joinerLog.find("NetworkSystem: Replay detected (seq="), std::string::npos) << joinerLog;
    EXPECT_NE(joinerLog.find("NetworkSystem: HMAC verification failed, dropping packet"), std::string::npos)
        << joinerLog;
    EXPECT_EQ(hostLog.find("Banning sender"), std::string::npos) << hostLog;
    EXPECT_EQ(hostLog.find("disconnected"), std::string::npos) << hostLog;
    EXPECT_EQ(joinerLog.find("Disconnect"), std::string::npos) << joinerLog;
    EXPECT_EQ(CountOf(hostLog, "joined (id="), 1u) << "no flood sender became a player";
    const long memoryAfter = PlayerTesting::ResidentKilobytes(host.player->Pid());
    EXPECT_LT(memoryAfter - memoryBefore, 16 * 1024 + Orvek::Testing::kSanitizerResidentSlackKilobytes)
        << "the host's memory stays flat";

    // Last, the joiner's 100 ready changes in one frame.
    EXPECT_TRUE(WaitForLog(*host.player, "NetworkSystem: Banning sender (reason: rate limit exceeded)", 90.0))
        << host.player->Log();
    EXPECT_TRUE(WaitForLog(*host.player, "NetworkSystem: Player 1 disconnected", 10.0)) << host.player->Log();
    EXPECT_TRUE(guest.Close());
    EXPECT_TRUE(host.Close());
}

/// How much brighter a spot of an image is than another, both small squares around fractions of the image.
double BrighterBy(const Orvek::DecodedImage& image, double x, double y, double otherX, double otherY)
{
    const auto level = [&](double cx, double cy) {
        const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, cx - 0.04, cy - 0.04, 0.08, 0.08);
        return (c.r + c.g + c.b) / 3.0;
    };
    return level(x, y) - level(otherX, otherY);
}

// A packed host and two loose joiners on 127.0.0.1, each on its own display. The host replicates its Ball and
// Crate and rolls the Ball across the view: the first joiner's marker, which its script keeps on the Ball's copy,
// is drawn where the Ball came to rest. Calls go host to both, joiner to host, joiner to joiner through the host,
// and from the second joiner's graph to everybody else. Last the first joiner takes the Ball over and puts it at the
// top left, where the host then draws it.
TEST_F(NetworkGameTest, ThreePlayersShareEntitiesAndCalls)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Game host;
    ASSERT_TRUE(host.Start(kReplicationHost, port, true, ""));
    ASSERT_TRUE(WaitForLog(*host.player, "NetworkSystem: Hosting on port", 60.0)) << host.player->Log();
    Game guest;
    ASSERT_TRUE(guest.Start(kReplicationGuest, port, false, ""));
    // Player 1 before the second joins: the first pokes player 2.
    ASSERT_TRUE(WaitForLog(*guest.player, "NetworkSystem: Connected to host, assigned player id 1", 60.0))
        << guest.player->Log();
    Game second;
    ASSERT_TRUE(second.Start(kReplicationSecond, port, false, ""));

    ASSERT_TRUE(WaitForLog(*guest.player, "NetworkSystem: Spawned remote entity NetworkId=1 owner=0", 60.0))
        << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*host.player, "Host: Ball 1 again 1, Crate 2", 10.0)) << host.player->Log();
    // Where x = 3 and x = -3 fall in a 60-degree view from 10 units: 0.195 of the width either side of the middle.
    ASSERT_TRUE(WaitForLog(*host.player, "Host: Ball rests at 3", 90.0)) << host.player->Log();
    Orvek::DecodedImage image;
    const auto markerAtRest = [](const Orvek::DecodedImage& shot) {
        return BrighterBy(shot, 0.695, 0.5, 0.305, 0.5) > 40.0;
    };
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(*guest.player, guest.run->Folder() / "marker.png", markerAtRest, image))
        << "the marker is not where the Ball rests";

    EXPECT_TRUE(WaitForLog(*guest.player, "Guest: Crate at 0,2", 30.0)) << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*guest.player, "NetworkSystem: Destroyed remote entity NetworkId=2", 30.0))
        << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*guest.player, "Guest: own entity registers as 0", 5.0)) << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*guest.player, "NetworkSystem: Only the host assigns network ids", 5.0));

    // Calls arrive as script events.
    EXPECT_TRUE(WaitForLog(*guest.player, "Guest: heard __rpc_Greet", 5.0)) << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*second.player, "Second: heard __rpc_Greet", 5.0)) << second.player->Log();
    EXPECT_TRUE(WaitForLog(*host.player, "Host: heard __rpc_Answer", 5.0)) << host.player->Log();
    EXPECT_TRUE(WaitForLog(*second.player, "Second: heard __rpc_Poke", 5.0)) << second.player->Log();
    // The second player's graph: joined, connected, its ping in milliseconds, a call to everybody else, gone.
    EXPECT_TRUE(WaitForLog(*host.player, "Host: heard __rpc_FromGraph", 30.0)) << host.player->Log();
    EXPECT_TRUE(WaitForLog(*guest.player, "Guest: heard __rpc_FromGraph", 10.0)) << guest.player->Log();
    EXPECT_TRUE(WaitForLog(*second.player, "NetworkSystem: Disconnected", 30.0)) << second.player->Log();
    const std::string secondLog = second.player->Log();
    const std::size_t connected = secondLog.find("[VisualScript] true");
    ASSERT_NE(connected, std::string::npos) << secondLog;
    const std::size_t pingAt = secondLog.find("[VisualScript] ", connected + 1);
    ASSERT_NE(pingAt, std::string::npos) << secondLog;
    const double ping = std::stod(secondLog.substr(pingAt + 15, 16));
    EXPECT_GT(ping, 1.0) << "milliseconds, not seconds";
    EXPECT_LT(ping, 2000.0);
    EXPECT_NE(secondLog.find("[VisualScript] false", pingAt), std::string::npos) << "not connected once it left";
    EXPECT_TRUE(WaitForLog(*host.player, "RPC broadcast payload too large: 1400 bytes (max 1345)", 5.0));

    // The Ball changes hands.
    EXPECT_TRUE(WaitForLog(*host.player, "NetworkSystem: Ownership request rate-limited for player 1 (", 60.0))
        << host.player->Log();
    EXPECT_TRUE(WaitForLog(*host.player, "Host: Ball where the guest put it", 30.0)) << host.player->Log();
    const auto ballTopLeft = [](const Orvek::DecodedImage& shot) {
        return BrighterBy(shot, 0.305, 0.24, 0.695, 0.5) > 40.0;
    };
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(*host.player, host.run->Folder() / "ball.png", ballTopLeft, image))
        << "the host does not draw its Ball where the guest put it";

    const std::string hostLog = host.player->Log();
    EXPECT_EQ(hostLog.find("Host: heard __rpc_Poke"), std::string::npos) << "the host relays a call to a player";
    EXPECT_EQ(second.player->Log().find("Second: heard __rpc_FromGraph"), std::string::npos) << "not to its caller";
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(guest.Close());
    EXPECT_TRUE(host.Close());
}

} // namespace
