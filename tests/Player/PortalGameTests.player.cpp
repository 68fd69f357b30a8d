/*
 * Plays the portal fixture, loose and packed, and checks from its log and from a local listener
 * that the portal functions give their defaults without any network traffic. ProxyTrap redirects
 * the proxy variables to the listener and must be in place before the game run is built. The log
 * is then searched for the expected lines, and the listener's connection count must still be 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "Support/LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kPortalGame = fs::path(ORVEK_TEST_FIXTURES) / "portal-game";

/// Points every proxy variable at a listener for as long as it lives, so any request the player tried would
/// knock there first.
class ProxyTrap {
public:
    ProxyTrap()
    {
        // The port is read only after Start, since the address put into the variables needs it.
        m_Started = m_Listener.Start();
        const std::string address = "http://127.0.0.1:" + std::to_string(m_Listener.Port());
        for (const char* name : kProxyVariables) {
            const char* old = std::getenv(name);
            // A variable that was unset is kept as nullopt, apart from one set to an empty string,
            // so the destructor can restore either state.
            m_Saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, address.c_str(), 1);
        }
        // An exemption listed in these would let a request go past the listener uncounted, so they
        // are removed while the trap lives.
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            m_Saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~ProxyTrap()
    {
        for (const auto& [name, value] : m_Saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    bool Started() const { return m_Started; }
    std::size_t Connections() const { return m_Listener.Connections(); }

private:
    static constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                                      "ALL_PROXY"};
    Orvek::Testing::LocalHttpServer m_Listener{Orvek::Testing::LocalHttpServer::Transport::Plain};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
    bool m_Started = false;
};

class PortalGameTest : public PlayerTesting::LooseAndPackedGameTest {};

// The player never makes a portal client: the nine functions answer false or "" twice, nothing is logged for
// them beyond their registration, and no request leaves the process, not even through a proxy.
TEST_P(PortalGameTest, PortalFunctionsAnswerTheirDefaultsAndSendNothing)
{
    const bool packed = GetParam();
    ProxyTrap trap;
    // Without a running listener, the count of 0 connections at the end would prove nothing.
    ASSERT_TRUE(trap.Started());
    PlayerTesting::GameRun run(kPortalGame, packed);
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    // The space after the 2 keeps a line such as "round 20" from matching.
    ASSERT_TRUE(WaitForLog(player, "Portal: round 2 ", 60.0)) << player.Log();
    EXPECT_TRUE(run.Close());

    const std::string log = player.Log();
    EXPECT_EQ(CountOf(log, "Newgrounds API bindings registered (9 functions)"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Portal: round 1 false false false false [] [] false []"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Portal: round 2 false false false false [] [] false []"), 1u) << log;
    for (const char* absent : {"Newgrounds API initialized for app", "NG session started", "NG API call failed",
                               "52113:fixturePortalApp", "Zq3kFixtureKey7Lm=="}) {
        EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
    }
    // Read after the game has closed, so requests made during shutdown count too.
    EXPECT_EQ(trap.Connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, PortalGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

} // namespace
