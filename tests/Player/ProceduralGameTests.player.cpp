/*
 * Checks procedural generation in a running game by comparing three things: the grid the script
 * logged, the tiles seen on screen and the strings the visual script graph printed. LoggedRows
 * turns the log into rows of 0 and 1, and Mismatches holds a screenshot against them cell by cell
 * through CellBrightness. The rows must be known to be complete before Mismatches is called, as it
 * indexes them without checking.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "AI/ProceduralGen/RuleGenerators.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kProceduralGame = fs::path(ORVEK_TEST_FIXTURES) / "procedural-game";

// The camera 12 m away sees x from -12.3 to 12.3 and y from -6.9 to 6.9; the script lays cell (column c, row r) of
// the 20 x 12 dungeon at x = c - 9.5, y = 5.5 - r.
constexpr int kColumns = 20;
constexpr int kRows = 12;
// The full extent of the view in world units, about twice the 12.3 and 6.9 above. They turn world
// positions into image fractions, so they must change along with the fixture's camera.
constexpr double kUnitsAcross = 24.63;
constexpr double kUnitsDown = 13.86;

/// The dungeon's rows as the script logged them ("Dungeon row 3: 0011..."), top row first.
std::vector<std::string> LoggedRows(const std::string& log)
{
    // A row that was never logged stays an empty string, which the test's length check catches. If
    // a row is logged twice, the later one wins.
    std::vector<std::string> rows(kRows);
    const std::regex line("Dungeon row ([0-9]+): ([01]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const int row = std::stoi((*it)[1]);
        if (row >= 0 && row < kRows) {
            rows[static_cast<std::size_t>(row)] = (*it)[2];
        }
    }
    return rows;
}

/// The brightness of the middle of one cell.
double CellBrightness(const Orvek::DecodedImage& image, int column, int row)
{
    const double x = column - 9.5;
    const double y = 5.5 - row;
    // Samples a square of 0.4 units in the middle of a cell one unit wide, keeping clear of the
    // neighbours at its edges.
    const double half = 0.2;
    // World y points up while image rows run down, hence the minus sign. Cell (0, 0) lies at x =
    // -9.5, y = 5.5, so its sample starts at about 0.106 from the left and 0.089 from the top.
    const PlayerTesting::MeanColour c =
        PlayerTesting::RegionMean(image, 0.5 + (x - half) / kUnitsAcross, 0.5 - (y + half) / kUnitsDown,
                                  2 * half / kUnitsAcross, 2 * half / kUnitsDown);
    return c.r + c.g + c.b;
}

/// The cells whose look disagrees with the logged grid: the white tiles where carved, the grey background elsewhere.
std::vector<std::string> Mismatches(const Orvek::DecodedImage& image, const std::vector<std::string>& rows)
{
    std::vector<std::string> wrong;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const bool carved = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '1';
            const double brightness = CellBrightness(image, c, r);
            // The brightness is the sum of three channels, at most 765, so the limit means an
            // average of 150 per channel. An empty image reads as 0, which makes every carved cell
            // a mismatch.
            if (carved != (brightness > 450.0)) {
                wrong.push_back("(" + std::to_string(c) + ", " + std::to_string(r) + ") " + std::to_string(brightness));
            }
        }
    }
    return wrong;
}

class ProceduralGameTest : public PlayerTesting::GameTest {};

TEST_F(ProceduralGameTest, ADungeonIsTiledWhereItIsCarvedAndTheGraphRunsEveryNodeLooseAndPacked)
{
    using namespace Orvek::ProceduralGen;
    const std::string plant = RewriteLSystem("F", ParseLSystemRules("F=F+F-F"), 4, 100000);
    const std::string fibonacci = RewriteLSystem("A", ParseLSystemRules("A=AB;B=A"), 10, 100000);
    // Each F becomes three F and two signs, so four rounds give 81 F and 80 signs.
    ASSERT_EQ(plant.size(), 161u);
    // The lengths follow the Fibonacci numbers 1, 2, 3, 5, 8 and so on, reaching 144 after ten
    // rounds.
    ASSERT_EQ(fibonacci.size(), 144u);
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kProceduralGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Dungeon tiles: ", 60.0)) << player.Log();
        ASSERT_TRUE(WaitForLog(player, "[VisualScript] Procedural graph done", 60.0)) << player.Log();

        const std::vector<std::string> rows = LoggedRows(player.Log());
        std::size_t carved = 0;
        for (const std::string& row : rows) {
            // Has to be fatal, because Mismatches would index past the end of a shorter row.
            ASSERT_EQ(row.size(), static_cast<std::size_t>(kColumns)) << player.Log();
            carved += static_cast<std::size_t>(CountOf(row, "1"));
        }
        // Of the 240 cells, enough must be carved and enough left solid for the picture to show
        // both looks.
        ASSERT_GT(carved, 20u);
        ASSERT_LT(carved, 200u) << "some cells stay solid";

        Orvek::DecodedImage shot;
        const bool seen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&rows](const Orvek::DecodedImage& image) { return Mismatches(image, rows).empty(); }, shot);
        std::string report;
        for (const std::string& cell : Mismatches(shot, rows)) {
            report += cell + "\n";
        }
        EXPECT_TRUE(seen) << report;

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Procedural checks: 20 passed, 0 failed"), std::string::npos) << log;
        EXPECT_NE(log.find("Dungeon tiles: " + std::to_string(carved)), std::string::npos) << log;
        // The strings computed above are the reference for what the graph prints. The newline
        // makes sure the logged line ends where the string does.
        EXPECT_EQ(CountOf(log, "[VisualScript] " + plant + "\n"), 1u) << log;
        EXPECT_EQ(CountOf(log, "[VisualScript] " + fibonacci + "\n"), 1u) << log;
        // The cellular-automata node with sizes -1 reads four thousand million: refused with one warning.
        EXPECT_EQ(CountOf(log, "[VisualScript] Procedural_CellularAutomata: grid sides at most 4096"), 1u) << log;
        // This text does not occur in the line counted above, where the name begins with
        // "Procedural_" and not "ProceduralGen_", so the two refusals are counted apart.
        EXPECT_EQ(CountOf(log, "ProceduralGen_CellularAutomata: grid sides at most 4096"), 1u) << log;
        EXPECT_EQ(CountOf(log, "nothing generated"), 2u) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
