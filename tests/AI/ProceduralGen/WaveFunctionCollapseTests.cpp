#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "AI/ProceduralGen/WaveFunctionCollapse.h"
#include "Math/SeededRandom.h"

namespace Orvek::ProceduralGen {
namespace {

WFCTile Tile(int32_t id, std::vector<int32_t> up, std::vector<int32_t> down, std::vector<int32_t> right,
             std::vector<int32_t> left)
{
    WFCTile tile;
    tile.id = id;
    tile.allowed = {std::move(up), std::move(down), std::move(right), std::move(left)};
    return tile;
}

/// What a grid of open tiles must be: every cell ties, so cells collapse in index order, one draw each.
std::vector<int32_t> PlainDraws(uint32_t cells, uint32_t tiles, int32_t seed)
{
    Math::SeededRandom rng(seed);
    std::vector<int32_t> ids(cells);
    for (int32_t& id : ids) {
        id = static_cast<int32_t>(rng.Below(tiles));
    }
    return ids;
}

/// The neighbour rules hold between every pair of adjacent cells.
bool RulesHold(const WFCResult& result, const std::vector<WFCTile>& tiles)
{
    const auto allows = [&](int32_t a, int d, int32_t b) {
        for (const WFCTile& tile : tiles) {
            if (tile.id == a) {
                for (int32_t id : tile.allowed[static_cast<std::size_t>(d)]) {
                    if (id == b) {
                        return true;
                    }
                }
                return false;
            }
        }
        return false;
    };
    const ProceduralGrid<int32_t>& g = result.grid;
    for (uint32_t y = 0; y < g.height; ++y) {
        for (uint32_t x = 0; x < g.width; ++x) {
            if (x + 1 < g.width && !allows(g.At(x, y), 2, g.At(x + 1, y))) {
                return false;
            }
            if (y + 1 < g.height && !allows(g.At(x, y), 1, g.At(x, y + 1))) {
                return false;
            }
        }
    }
    return true;
}

TEST(WaveFunctionCollapseTest, OpenTilesEqualThePlainDrawPerCellInIndexOrder)
{
    struct Case {
        uint32_t width, height, tiles;
        int32_t seed, backtracks;
    };
    for (const Case c :
         {Case{16, 16, 4, 0, 1000}, Case{7, 5, 8, 42, 0}, Case{1, 1, 1, 3, 1000}, Case{64, 3, 256, -9, 1000}}) {
        SCOPED_TRACE(c.tiles);
        const WFCResult result = GenerateWFC({c.width, c.height, OpenTileSet(c.tiles), c.backtracks, c.seed});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.grid.cells, PlainDraws(c.width * c.height, c.tiles, c.seed));
    }
}

// Stripes: a tile allows only itself beside it and any tile above or below, so every row is one tile.
std::vector<WFCTile> Stripes(int32_t count)
{
    std::vector<WFCTile> tiles;
    std::vector<int32_t> all;
    for (int32_t i = 0; i < count; ++i) {
        all.push_back(i);
    }
    for (int32_t i = 0; i < count; ++i) {
        tiles.push_back(Tile(i, all, all, {i}, {i}));
    }
    return tiles;
}

TEST(WaveFunctionCollapseTest, ConstraintsPropagateAndHold)
{
    const std::vector<WFCTile> stripes = Stripes(3);
    const WFCResult result = GenerateWFC({9, 6, stripes, 1000, 5});
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(RulesHold(result, stripes));
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 1; x < 9; ++x) {
            EXPECT_EQ(result.grid.At(x, y), result.grid.At(0, y));
        }
    }
}

// A checkerboard of two colours with a third tile that fits nowhere next to itself nor to the others: a cell
// that picks it contradicts its neighbours, so the run must back up and try another tile.
std::vector<WFCTile> CheckersWithATrap()
{
    return {Tile(0, {1}, {1}, {1}, {1}), Tile(1, {0}, {0}, {0}, {0}), Tile(2, {}, {}, {}, {})};
}

TEST(WaveFunctionCollapseTest, AContradictionBacktracksToASolution)
{
    const std::vector<WFCTile> tiles = CheckersWithATrap();
    bool backedUp = false;
    for (int32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        WFCStats stats;
        const WFCResult result = GenerateWFC({6, 6, tiles, 1000, seed}, nullptr, &stats);
        ASSERT_TRUE(result.success);
        EXPECT_TRUE(RulesHold(result, tiles));
        backedUp = backedUp || stats.backtracks > 0;
    }
    EXPECT_TRUE(backedUp) << "some seed picks the trap";
    // Without backtracks the first trap ends the run unsolved.
    bool failed = false;
    for (int32_t seed = 1; seed <= 20; ++seed) {
        failed = failed || !GenerateWFC({6, 6, tiles, 0, seed}).success;
    }
    EXPECT_TRUE(failed);
}

// Runs on one thread share their storage; none may see what an earlier one left: failed runs that stopped with
// cells uncollapsed, a larger grid, backtracking ones, or another tile count. Every run follows every other.
TEST(WaveFunctionCollapseTest, RunsInARowEqualFreshOnes)
{
    const std::vector<WFCTile> trap = CheckersWithATrap();
    std::vector<WFCParams> runs{{40, 30, Stripes(5), 1000, 2},
                                {6, 6, trap, 1000, 3},
                                {9, 6, Stripes(3), 1000, 5},
                                {16, 16, OpenTileSet(4), 1000, 0},
                                {3, 2, trap, 0, 1}};
    for (int32_t seed = 1; seed <= 6; ++seed) {
        runs.push_back({6, 6, trap, 0, seed});
    }
    std::vector<WFCResult> fresh(runs.size());
    std::vector<WFCStats> freshStats(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A new thread starts with nothing kept.
        std::thread alone([&] { fresh[i] = GenerateWFC(runs[i], nullptr, &freshStats[i]); });
        alone.join();
    }
    GenerateWFC({512, 512, OpenTileSet(2), 1000, 7}); // the largest grid whose storage is kept
    bool someFailed = false;
    for (std::size_t before = 0; before < runs.size(); ++before) {
        someFailed = someFailed || !fresh[before].success;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << before << " then " << i);
            GenerateWFC(runs[before]);
            WFCStats stats;
            const WFCResult again = GenerateWFC(runs[i], nullptr, &stats);
            EXPECT_EQ(again.success, fresh[i].success);
            EXPECT_EQ(again.grid.cells, fresh[i].grid.cells);
            EXPECT_EQ(stats.backtracks, freshStats[i].backtracks);
            EXPECT_EQ(stats.peakUndoBytes, freshStats[i].peakUndoBytes);
        }
    }
    EXPECT_TRUE(someFailed) << "a run that stops part-way leaves the most behind";
}

TEST(WaveFunctionCollapseTest, DuplicateIdsLetTheLaterTileWin)
{
    // Two tiles share id 7, so a list naming 7 means the second tile only. The first allows nothing: a cell that
    // picks it is a contradiction and backs up; the second allows itself and fills the grid. Were 7 to mean the
    // first tile, every neighbour of the second would be left the first, which allows nothing.
    const std::vector<WFCTile> tiles{Tile(7, {}, {}, {}, {}), Tile(7, {7}, {7}, {7}, {7})};
    const WFCResult result = GenerateWFC({5, 4, tiles, 1000, 2});
    EXPECT_TRUE(result.success);
    for (int32_t id : result.grid.cells) {
        EXPECT_EQ(id, 7);
    }
    // Ids naming no tile are ignored: a tile that allows only id 99 allows nothing.
    const std::vector<WFCTile> lost{Tile(0, {99}, {99}, {99}, {99})};
    const WFCResult none = GenerateWFC({3, 1, lost, 1000, 1});
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.grid.cells.size(), 3u);
}

TEST(WaveFunctionCollapseTest, SizesPastTheBoundsGiveNothing)
{
    struct Case {
        const char* name;
        uint32_t width, height, tiles;
        bool empty;
    };
    for (const Case c :
         {Case{"width 1024", 1024, 1, 2, false}, Case{"width 1025", 1025, 1, 2, true},
          Case{"height 1025", 1, 1025, 2, true}, Case{"width 0", 0, 4, 2, true}, Case{"no tiles", 4, 4, 0, true},
          Case{"256 tiles", 2, 2, 256, false}, Case{"257 tiles", 2, 2, 257, true}}) {
        SCOPED_TRACE(c.name);
        const char* bound = nullptr;
        const WFCResult result = GenerateWFC({c.width, c.height, OpenTileSet(c.tiles), 1000, 1}, &bound);
        EXPECT_EQ(result.grid.Empty(), c.empty);
        EXPECT_EQ(result.success, !c.empty);
        EXPECT_EQ(bound != nullptr, c.tiles > kMaxWfcTiles);
    }
}

// 256 full copies of a 1024 × 1024 grid would take gigabytes; the undo trail holds each change once.
TEST(WaveFunctionCollapseTest, SnapshotsOfTheLargestGridStayWithinTheirBudget)
{
    WFCStats stats;
    const WFCResult result = GenerateWFC({1024, 1024, OpenTileSet(4), 1000, 1}, nullptr, &stats);
    ASSERT_TRUE(result.success);
    EXPECT_GT(stats.peakUndoBytes, 0u);
    EXPECT_LE(stats.peakUndoBytes, std::size_t{256} << 20);
    EXPECT_LE(stats.peakUndoBytes, std::size_t{32} << 20) << "one entry per collapse";
}

} // namespace
} // namespace Orvek::ProceduralGen
