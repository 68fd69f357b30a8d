#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PlayerGames.h"
#include "PlayerProcess.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kBusyGame = fs::path(ORVEK_TEST_FIXTURES) / "busy-game";
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The line of the busy script that holds text, as the log names it ("scripts/Busy.as:12").
std::string ScriptLineOf(const std::string& text)
{
    std::istringstream script(PlayerTesting::ReadText(kBusyGame / "scripts" / "Busy.as"));
    int number = 0;
    for (std::string line; std::getline(script, line);) {
        ++number;
        if (line.find(text) != std::string::npos) {
            return "scripts/Busy.as:" + std::to_string(number);
        }
    }
    ADD_FAILURE() << "the busy script holds no " << text;
    return "";
}

struct PlaceLines {
    std::size_t written = 0; ///< lines of the place's own text
    uint64_t held = 0;       ///< what the counts of the place add up to
};

/// The lines whose text begins with prefix, and the counts that they and the count lines naming scriptLine carry.
PlaceLines LinesOfPlace(const std::string& log, const std::string& prefix, const std::string& scriptLine)
{
    static const std::regex kCarried(R"(\((\d+) similar lines held back\)$)");
    PlaceLines place;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const bool own = line.find("(Debug_Log) " + prefix) != std::string::npos;
        const bool count = line.find("(Debug_Log) " + scriptLine + " (") != std::string::npos;
        std::smatch match;
        if ((own || count) && std::regex_search(line, match, kCarried)) {
            place.held += std::stoull(match[1]);
        }
        place.written += own ? 1 : 0;
    }
    return place;
}

class BusyGameTest : public PlayerTesting::LooseAndPackedGameTest {};

// Every frame the busy game spawns and destroys a prefab, changes a text and the HUD, and logs a line with the frame
// in it; early on it logs 40 lines from one script line in one frame, then a flood of 5,000 from another and an
// error from a third, and at the end how many frames it ran. The log keeps the 40 and the error whole, holds the
// flood and the per-frame line to a few hundred lines with their counts, and leaves routine spawns and text
// textures out.
TEST_P(BusyGameTest, TheLogKeepsBurstsWholeAndHoldsFloodsBackWithTheirCounts)
{
    const bool packed = GetParam();
    PlayerTesting::GameRun run(kBusyGame, packed, [](const fs::path& game) {
        PlayerTesting::WriteFile(game / "fonts" / "hud.ttf", PlayerTesting::ReadText(kSystemFont));
    });
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "Busy error after the flood", 60.0)) << player.Log();
    // Past its burst the per-frame line is let through about once a second, with the count of those held.
    ASSERT_TRUE(WaitForLog(player, " sparks (", 120.0)) << player.Log();
    // Closed while the frames' next lines are held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(run.Close());
    const std::string log = player.Log();

    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(CountOf(log, "Busy item " + std::to_string(i) + " of 40\n"), 1u) << i;
    }
    EXPECT_EQ(CountOf(log, "[ERROR] [SCRIPT] ScriptBindingsCore.cpp:"), 1u);
    EXPECT_EQ(CountOf(log, "(Debug_LogError) Busy error after the flood\n"), 1u);

    const PlaceLines flood = LinesOfPlace(log, "Busy flood ", ScriptLineOf("Debug_Log(\"Busy flood \""));
    EXPECT_GE(flood.written, 200u);
    EXPECT_LE(flood.written, 300u);
    EXPECT_EQ(flood.written + flood.held, 5000u);

    // The game ran past the burst. Every frame's line is written or counted, those held after the last written one at
    // shut-down at the latest.
    const PlaceLines frames = LinesOfPlace(log, "Busy frame ", ScriptLineOf("Debug_Log(\"Busy frame \""));
    EXPECT_GT(frames.held, 0u);
    EXPECT_LE(frames.written, 300u);
    std::smatch ran;
    ASSERT_TRUE(std::regex_search(log, ran, std::regex(R"(Busy ran (\d+) frames)"))) << log;
    EXPECT_EQ(frames.written + frames.held, std::stoull(ran[1]));

    EXPECT_EQ(CountOf(log, "Instantiated prefab"), 0u);
    EXPECT_EQ(CountOf(log, "Created image from data"), 0u);
    EXPECT_EQ(CountOf(log, "Failed"), 0u) << log;
    EXPECT_LT(log.size(), 200u * 1024);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BusyGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

} // namespace
