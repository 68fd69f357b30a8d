#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Networking/UDPTransport.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kHostGame = fs::path(ORVEK_TEST_FIXTURES) / "network-host-game";
const fs::path kJoinGame = fs::path(ORVEK_TEST_FIXTURES) / "network-join-game";

/// A port nobody holds right now: bound as 0, noted and let go.
uint16_t FreePort()
{
    Orvek::Networking::UDPTransport finder;
    return finder.Bind(0) ? finder.GetPort() : 0;
}

/// Copies a fixture game to source with the port its script talks on, then lays that copy out in folder.
bool LayOutWithPort(const fs::path& game, const fs::path& source, const fs::path& folder, uint16_t port, bool packed)
{
    fs::copy(game, source, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(source / "scripts")) {
        std::string text = PlayerTesting::ReadText(entry.path());
        const std::size_t at = text.find("47777");
        if (at != std::string::npos) {
            text.replace(at, 5, std::to_string(port));
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
        }
    }
    return PlayerTesting::LayOutGame(source, folder, packed);
}

/// The session settings file beside the game, where the player reads it.
void WriteSettings(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder / "config");
    std::ofstream(folder / "config" / "network_settings.json") << text;
}

/// A game played in its own folder on its own display.
struct Game {
    Orvek::Testing::TempFolder source;
    Orvek::Testing::TempFolder folder;
    std::unique_ptr<PlayerProcess> player;

    ::testing::AssertionResult Start(const fs::path& game, uint16_t port, bool packed, const std::string& settings)
    {
        if (!LayOutWithPort(game, source / "game", folder.Path(), port, packed)) {
            return ::testing::AssertionFailure() << "the game could not be laid out";
        }
        if (!settings.empty()) {
            WriteSettings(folder.Path(), settings);
        }
        player = std::make_unique<PlayerProcess>(folder.Path());
        if (!player->UseOwnDisplay()) {
            return ::testing::AssertionFailure() << "Xvfb could not be started";
        }
        return PlayerTesting::StartAndPlay(*player);
    }

    bool Close()
    {
        bool closed = false;
        player->Tool("close", closed);
        return closed && player->WaitForExit(60.0) == 0;
    }
};

// A packed host and a loose joiner on 127.0.0.1: join, lobby and pings, a leave and a second join, ready changes
// that get through while oversized datagrams stream at the host, and the silence of a closed joiner.
TEST(NetworkGameTest, TwoPlayersMeetInALobbyOverLoopback)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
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

TEST(NetworkGameTest, AFullHostRefusesTheJoiner)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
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

} // namespace
