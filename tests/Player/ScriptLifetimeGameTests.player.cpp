// What the script library runs on its own (file-scope initialisers, collected and released objects' destructors)
// runs as the game's scripts do: with the game's services and the line limit. And a script fixed while the game
// runs is picked up. The real player, loose and packed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kLifetimeGame = fs::path(ORVEK_TEST_FIXTURES) / "script-lifetime-game";
constexpr const char* kLimitLine = "Script exceeded instruction limit (1000000)";

/// The scripts of the fixture's "Keeper", as (path, class) pairs, in place of its probe and heartbeat.
void ScriptTheKeeper(const fs::path& game, const std::vector<std::pair<std::string, std::string>>& scripts)
{
    const fs::path path = game / "scenes/lifetime.json";
    json scene = json::parse(PlayerTesting::ReadText(path));
    json list = json::array();
    for (const auto& [script, className] : scripts) {
        list.push_back({{"path", script}, {"class", className}, {"enabled", true}, {"properties", json::object()}});
    }
    scene["entities"][3]["scriptComponent"]["scripts"] = list;
    PlayerTesting::WriteFile(path, scene.dump(1));
}

/// Writes a script beside the running game, later than anything the player has seen of it: over the loose file,
/// or beside the pack, where a loose file stands in for the entry of its path.
void ChangeScriptWhilePlaying(const fs::path& folder, const std::string& relative, const std::string& text)
{
    const fs::path path = folder / relative;
    std::error_code error;
    const fs::file_time_type before =
        fs::exists(path, error) ? fs::last_write_time(path) : fs::file_time_type::clock::now();
    PlayerTesting::WriteFile(path, text);
    // Whole seconds apart: the Windows C runtime sets file times in whole seconds.
    fs::last_write_time(path, before + std::chrono::seconds(5));
}

/// Whether the text holds the lines in their order, from that place on.
::testing::AssertionResult HoldsInOrder(const std::string& text, const std::vector<std::string>& lines,
                                        std::size_t from = 0)
{
    for (const std::string& line : lines) {
        from = text.find(line, from);
        if (from == std::string::npos) {
            return ::testing::AssertionFailure() << "no \"" << line << "\" in its place:\n" << text;
        }
        from += line.size();
    }
    return ::testing::AssertionSuccess();
}

/// Polls the player's log until it holds the lines in their order.
::testing::AssertionResult WaitForLinesInOrder(const PlayerProcess& player, const std::vector<std::string>& lines,
                                               double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !HoldsInOrder(player.Log(), lines)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return HoldsInOrder(player.Log(), lines);
}

class ScriptLifetimeGameTest : public PlayerTesting::LooseAndPackedGameTest {};

// The fixture's tower stands at height 2.5 among 4 entities; its probe reads it at file scope while the scripts
// compile at the end of the splash, and again when a changed file is rebuilt while the game runs.
TEST_P(ScriptLifetimeGameTest, FileScopeValuesSeeTheStartSceneAlsoAfterAHotReload)
{
    PlayerTesting::GameRun run(kLifetimeGame, GetParam());
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    const std::string seen = " sees tower 2 of 4 entities at height 2.5";
    EXPECT_TRUE(WaitForLog(player, "Probe starts with tower 2 of 4 entities at height 2.5", 60.0)) << player.Log();
    EXPECT_NE(player.Log().find("File scope v1" + seen), std::string::npos) << player.Log();

    std::string probe = PlayerTesting::ReadText(kLifetimeGame / "scripts/Probe.as");
    probe.replace(probe.find("\"v1\""), 4, "\"v2\"");
    ChangeScriptWhilePlaying(run.Folder(), "scripts/Probe.as", probe);
    EXPECT_TRUE(WaitForLog(player, "File scope v2" + seen, 60.0)) << player.Log();
    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_NE(log.find("Hot-reload: module 'scripts_Probe' recompiled successfully"), std::string::npos) << log;
    EXPECT_EQ(log.find("no active world"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A script that does not compile is compiled again once its file changes, and only then: its errors are not
// repeated on every frame in between.
TEST_P(ScriptLifetimeGameTest, ABrokenScriptFixedWhileThePlayerRunsStarts)
{
    PlayerTesting::GameRun run(kLifetimeGame, GetParam(), [](const fs::path& game) {
        PlayerTesting::WriteFile(game / "scripts/Fixed.as",
                                 "class Fixed {\n    void OnStart() { Debug_Log(\"Fixed script starts\") }\n}\n");
        ScriptTheKeeper(game, {{"scripts/Fixed.as", "Fixed"}, {"scripts/Heartbeat.as", "Heartbeat"}});
    });
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "Compilation failed for module 'scripts_Fixed'", 60.0)) << player.Log();
    // Four seconds of frames at 60 a second, each one a chance to compile and report again.
    ASSERT_TRUE(WaitForLog(player, "Heartbeat 240", 60.0)) << player.Log();
    std::string log = player.Log();
    EXPECT_EQ(CountOf(log, "Compiling script 'scripts/Fixed.as'"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Failed to create instance of Fixed"), 1u) << log;

    ChangeScriptWhilePlaying(run.Folder(), "scripts/Fixed.as",
                             "class Fixed {\n    void OnStart() { Debug_Log(\"Fixed script starts\"); }\n}\n");
    EXPECT_TRUE(WaitForLog(player, "Fixed script starts", 60.0)) << player.Log();
    EXPECT_TRUE(run.Close());
    log = player.Log();
    EXPECT_EQ(CountOf(log, "Compiling script 'scripts/Fixed.as'"), 2u) << log;
    EXPECT_EQ(CountOf(log, "Failed to create instance of Fixed"), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, ScriptLifetimeGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

/// Script code that never returns, run by the library itself at one point of the game's life.
struct RunawayCase {
    const char* name;
    const char* script;                    ///< scripts/Runaway.as, class Runaway, beside the heartbeat
    std::vector<std::string> whilePlaying; ///< lines of the running game, in this order
    std::vector<std::string> atExit;       ///< lines the close adds
};

void PrintTo(const RunawayCase& runaway, std::ostream* out) { *out << runaway.name; }

std::vector<RunawayCase> RunawayCases()
{
    return {
        {"FileScopeLoop",
         "int gForever = Forever();\n"
         "int Forever() { int n = 0; while (true) { n++; } return n; }\n"
         "class Runaway {}\n",
         {kLimitLine, "Compilation failed for module 'scripts_Runaway'", "Splash screen ended, game loaded",
          "Heartbeat 120"},
         {}},
        // Two objects that hold each other go only when the collector finds them, after some script's run.
        {"CollectedDestructorLoop",
         "class Cycle {\n"
         "    Cycle@ other;\n"
         "    ~Cycle() { Debug_Log(\"Cycle collected\"); int n = 0; while (true) { n++; } }\n"
         "}\n"
         "class Runaway {\n"
         "    void OnStart() { Cycle a; Cycle b; @a.other = b; @b.other = a; }\n"
         "}\n",
         {"Cycle collected", kLimitLine, "Heartbeat"},
         {}},
        // A file-scope object goes with its module at shutdown, the script object with its component before.
        {"DestructorsAtExit",
         "class Sentinel { ~Sentinel() { Debug_Log(\"Sentinel goes\"); int n = 0; while (true) { n++; } } }\n"
         "Sentinel gSentinel;\n"
         "class Runaway { ~Runaway() { Debug_Log(\"Runaway goes\"); int n = 0; while (true) { n++; } } }\n",
         {"Heartbeat 120"},
         {"Runaway goes", kLimitLine, "Sentinel goes", kLimitLine, "ScriptEngine shut down"}},
    };
}

class RunawayScriptGameTest : public ::testing::TestWithParam<std::tuple<RunawayCase, bool>> {
protected:
    void SetUp() override
    {
        if (!PlayerTesting::HaveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
    }
};

TEST_P(RunawayScriptGameTest, TheLineLimitStopsItAndTheGameGoesOnOrEnds)
{
    const RunawayCase& runaway = std::get<0>(GetParam());
    PlayerTesting::GameRun run(kLifetimeGame, std::get<1>(GetParam()), [&](const fs::path& game) {
        PlayerTesting::WriteFile(game / "scripts/Runaway.as", runaway.script);
        ScriptTheKeeper(game, {{"scripts/Runaway.as", "Runaway"}, {"scripts/Heartbeat.as", "Heartbeat"}});
    });
    ASSERT_TRUE(run.Play(60.0));
    PlayerProcess& player = run.Player();
    EXPECT_TRUE(WaitForLinesInOrder(player, runaway.whilePlaying, 60.0));
    const std::size_t played = player.Log().size();
    // The close ends the process within seconds, whatever the destructors do.
    EXPECT_TRUE(run.Close(30.0));
    EXPECT_TRUE(HoldsInOrder(player.Log(), runaway.atExit, played));
}

std::string RunawayName(const ::testing::TestParamInfo<std::tuple<RunawayCase, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Packed" : "Loose");
}

INSTANTIATE_TEST_SUITE_P(EveryRunaway, RunawayScriptGameTest,
                         ::testing::Combine(::testing::ValuesIn(RunawayCases()), ::testing::Bool()), RunawayName);

} // namespace
