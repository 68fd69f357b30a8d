#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AI/ProceduralGen/GridGenerators.h"
#include "AI/ProceduralGen/ProceduralBounds.h"
#include "Math/SeededRandom.h"

namespace Orvek::ProceduralGen {
namespace {

template <typename T>
uint64_t Hash(const ProceduralGrid<T>& grid)
{
    uint64_t h = 1469598103934665603ull;
    for (const T& value : grid.cells) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            h = (h ^ bytes[i]) * 1099511628211ull;
        }
    }
    return h;
}

std::string Rows(const ProceduralGrid<uint8_t>& grid)
{
    std::string text;
    for (uint32_t y = 0; y < grid.height; ++y) {
        for (uint32_t x = 0; x < grid.width; ++x) {
            text += grid.At(x, y) != 0 ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

// The same parameters give bit-identical output, seed 0 equals seed 12345, and these hashes pin every draw.
TEST(GridGeneratorsTest, FixedSeedsGiveTheirGoldenGrids)
{
    const BSPParams bsp{64, 48, 5, 15, 5, 2, 7};
    const BSPResult dungeon = GenerateBSP(bsp);
    EXPECT_EQ(Hash(dungeon.grid), Hash(GenerateBSP(bsp).grid));
    EXPECT_EQ(Hash(dungeon.grid), 18332445510269543600ull) << Rows(dungeon.grid);
    EXPECT_EQ(dungeon.rooms.size(), 28u);

    const CellularAutomataParams cave{64, 48, 45, 4, 3, 5, 0};
    CellularAutomataParams cave12345 = cave;
    cave12345.seed = 12345;
    EXPECT_EQ(Hash(GenerateCellularAutomata(cave).grid), Hash(GenerateCellularAutomata(cave12345).grid));
    EXPECT_EQ(Hash(GenerateCellularAutomata(cave).grid), 12831464710499604084ull);

    const HeightmapResult terrain = GenerateDiamondSquare({33, 0.5f, 3, 0.0f, 1.0f});
    EXPECT_EQ(terrain.size, 33u);
    EXPECT_EQ(Hash(terrain.heights), 6482911289355039645ull);

    const WalkerResult walk = GenerateRandomWalker({40, 30, 500, 0.5f, 0.0f, 0.0f, 9});
    EXPECT_EQ(Hash(walk.grid), 10680229463528026832ull);
    EXPECT_EQ(walk.start.x, 20.0f);
    EXPECT_EQ(walk.start.y, 15.0f);

    for (const uint8_t metric : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(metric));
        const VoronoiResult regions = GenerateVoronoi({48, 32, 12, 5, metric});
        const uint64_t golden[] = {338152557131099225ull, 13324374955594300690ull, 11809092690360340125ull};
        EXPECT_EQ(Hash(regions.cells), golden[metric]);
        ASSERT_EQ(regions.points.size(), 12u);
    }
}

TEST(GridGeneratorsTest, ZeroSidesGiveEmptyResults)
{
    EXPECT_TRUE(GenerateBSP({0, 10, 3, 6, 5, 2, 1}).grid.Empty());
    EXPECT_TRUE(GenerateBSP({10, 0, 3, 6, 5, 2, 1}).rooms.empty());
    const CaveResult cave = GenerateCellularAutomata({0, 7, 45, 4, 3, 5, 1});
    EXPECT_TRUE(cave.grid.Empty());
    EXPECT_EQ(cave.height, 7u) << "copied even when the grid stays empty";
    EXPECT_TRUE(GenerateRandomWalker({5, 0, 10, 0.5f, 0, 0, 1}).grid.Empty());
    EXPECT_TRUE(GenerateVoronoi({5, 5, 0, 1, 0}).cells.Empty());
    EXPECT_TRUE(GenerateVoronoi({5, 5, 0, 1, 0}).points.empty());
}

TEST(GridGeneratorsTest, BSPEdgeCases)
{
    // Depth 0: the root is the only leaf, so one room and no corridor.
    const BSPResult single = GenerateBSP({30, 20, 4, 8, 0, 2, 3});
    ASSERT_EQ(single.rooms.size(), 1u);
    uint32_t carved = 0;
    for (uint8_t cell : single.grid.cells) {
        carved += cell;
    }
    EXPECT_EQ(carved, single.rooms[0].width * single.rooms[0].height);

    // A 3-wide grid cannot be split for a minimum of 5: the room is 5 wide and clipped by the edge.
    const BSPResult narrow = GenerateBSP({3, 12, 5, 8, 4, 2, 3});
    ASSERT_FALSE(narrow.rooms.empty());
    EXPECT_EQ(narrow.rooms[0].width, 5u);
    EXPECT_EQ(narrow.rooms[0].x, 0u);
    EXPECT_EQ(narrow.grid.At(2, narrow.rooms[0].y), 1);

    // A maximum below the minimum wraps the draw's range: the raw draw widens the room, and the leaf clamps it.
    const BSPResult wrapped = GenerateBSP({40, 40, 6, 2, 0, 2, 11});
    ASSERT_EQ(wrapped.rooms.size(), 1u);
    Math::SeededRandom rng(11);
    const uint32_t rawWidth = 6 + rng.Next();
    const uint32_t rawHeight = 6 + rng.Next();
    EXPECT_EQ(wrapped.rooms[0].width, std::max(6u, std::min(40u, rawWidth)));
    EXPECT_EQ(wrapped.rooms[0].height, std::max(6u, std::min(40u, rawHeight)));

    // Rooms of nearly 2^32 cells: the carving walks only the grid's cells.
    const BSPResult huge = GenerateBSP({16, 16, 4000000000u, 4000000000u, 16, 4000000000u, 1});
    ASSERT_EQ(huge.rooms.size(), 1u);
    EXPECT_EQ(huge.rooms[0].width, 4000000000u);
    for (uint8_t cell : huge.grid.cells) {
        EXPECT_EQ(cell, 1);
    }

    // Corridor width 0 carves nothing between rooms; the rooms alone make the carved cells.
    const BSPResult noCorridors = GenerateBSP({64, 48, 5, 10, 3, 0, 5});
    uint32_t roomCells = 0;
    for (const BSPRoom& room : noCorridors.rooms) {
        roomCells += room.width * room.height;
    }
    uint32_t carvedCells = 0;
    for (uint8_t cell : noCorridors.grid.cells) {
        carvedCells += cell;
    }
    EXPECT_EQ(carvedCells, roomCells) << Rows(noCorridors.grid);
}

TEST(GridGeneratorsTest, CellularAutomataEdgeCases)
{
    // No fill and no passes: only the border is wall.
    const CaveResult border = GenerateCellularAutomata({6, 5, 0, 4, 3, 0, 1});
    EXPECT_EQ(Rows(border.grid), "######\n#....#\n#....#\n#....#\n######\n");
    // Passes that change nothing end the run: four thousand million of them answer at once.
    const CaveResult settled = GenerateCellularAutomata({64, 64, 45, 4, 3, -1, 2});
    EXPECT_EQ(Hash(settled.grid), Hash(GenerateCellularAutomata({64, 64, 45, 4, 3, 200, 2}).grid));
}

TEST(GridGeneratorsTest, DiamondSquareSidesAndHeights)
{
    struct Case {
        uint32_t size;
        uint32_t side;
    };
    for (const Case c :
         {Case{0, 3}, Case{2, 3}, Case{3, 3}, Case{4, 5}, Case{100, 129}, Case{129, 129}, Case{5000, 4097}}) {
        SCOPED_TRACE(c.size);
        const HeightmapResult map = GenerateDiamondSquare({c.size, 0.5f, 1, 0.0f, 1.0f});
        EXPECT_EQ(map.size, c.side);
        EXPECT_EQ(map.heights.width, c.side);
        EXPECT_EQ(map.heights.height, c.side);
    }
    const HeightmapResult map = GenerateDiamondSquare({65, 0.9f, 4, -2.0f, 3.0f});
    for (float h : map.heights.cells) {
        ASSERT_GE(h, -2.0f);
        ASSERT_LE(h, 3.0f);
    }
    EXPECT_EQ(map.heights.At(0, 0), 0.5f) << "corners keep the mid height";
    // A roughness that overflowed to infinity, or NaN, counts as 0: every height is the mid height.
    for (float roughness : {INFINITY, NAN}) {
        const HeightmapResult flat = GenerateDiamondSquare({17, roughness, 4, 0.0f, 1.0f});
        for (float h : flat.heights.cells) {
            ASSERT_EQ(h, 0.5f);
        }
    }
}

TEST(GridGeneratorsTest, RandomWalkerEdgeCases)
{
    // No steps: only the start is carved and the end is the start.
    const WalkerResult still = GenerateRandomWalker({9, 7, 0, 0.5f, 0, 0, 3});
    EXPECT_EQ(Rows(still.grid), "#########\n#########\n#########\n####.####\n#########\n#########\n#########\n");
    EXPECT_EQ(still.end.x, still.start.x);
    EXPECT_EQ(still.end.y, still.start.y);
    // The walk never carves the border of a grid at least 3 wide and high.
    const WalkerResult walk = GenerateRandomWalker({12, 10, 5000, 0.7f, 1.5f, -0.5f, 8});
    for (uint32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(walk.grid.At(x, 0), 1);
        EXPECT_EQ(walk.grid.At(x, 9), 1);
    }
    // One cell wide: no step is taken.
    const WalkerResult line = GenerateRandomWalker({1, 5, 100, 0.5f, 0, 0, 3});
    EXPECT_EQ(Rows(line.grid), "#\n#\n.\n#\n#\n");
}

TEST(GridGeneratorsTest, VoronoiPlacesAtMostTenThousandPoints)
{
    const VoronoiResult many = GenerateVoronoi({20, 20, 20000, 1, 0});
    EXPECT_EQ(many.points.size(), 10000u);
    // Every cell holds its nearest point, the lower index winning ties.
    const VoronoiResult few = GenerateVoronoi({16, 12, 5, 3, 0});
    for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const int32_t k = few.cells.At(x, y);
            const float cx = static_cast<float>(x) + 0.5f;
            const float cy = static_cast<float>(y) + 0.5f;
            const auto d = [&](int32_t i) {
                const float dx = cx - few.points[static_cast<std::size_t>(i)].x;
                const float dy = cy - few.points[static_cast<std::size_t>(i)].y;
                return dx * dx + dy * dy;
            };
            for (int32_t i = 0; i < 5; ++i) {
                EXPECT_TRUE(d(k) < d(i) || (d(k) == d(i) && k <= i));
            }
        }
    }
}

// Each bound just below and just above: below runs, above gives the empty result and names the bound.
TEST(GridGeneratorsTest, BoundsRefuseJustPastTheLimit)
{
    struct Case {
        const char* name;
        std::function<bool(const char**)> run; ///< true when the generator gave its empty result
        bool refused;
        const char* bound;
    };
    const Case cases[] = {
        {"side 4096",
         [](const char** b) {
             return GenerateRandomWalker({4096, 3, 0, 0, 0, 0, 1}, b).grid.Empty();
         },
         false, nullptr},
        {"side 4097",
         [](const char** b) {
             return GenerateRandomWalker({4097, 3, 0, 0, 0, 0, 1}, b).grid.Empty();
         },
         true, "grid sides at most 4096"},
        {"4096 x 4096 cells",
         [](const char** b) {
             return GenerateBSP({4096, 4096, 1, 1, 0, 0, 1}, b).grid.Empty();
         },
         false, nullptr},
        {"four thousand million square cave",
         [](const char** b) {
             return GenerateCellularAutomata({4000000000u, 4000000000u, 45, 4, 3, 5, 1}, b).grid.Empty();
         },
         true, "grid sides at most 4096"},
        {"BSP depth 16",
         [](const char** b) {
             return GenerateBSP({32, 32, 1, 4, 16, 1, 1}, b).grid.Empty();
         },
         false, nullptr},
        {"BSP depth 17",
         [](const char** b) {
             return GenerateBSP({32, 32, 1, 4, 17, 1, 1}, b).grid.Empty();
         },
         true, "split depth at most 16"},
        {"walker 16777216 steps",
         [](const char** b) {
             return GenerateRandomWalker({8, 8, 16777216, 0.5f, 0, 0, 1}, b).grid.Empty();
         },
         false, nullptr},
        {"walker 16777217 steps",
         [](const char** b) {
             return GenerateRandomWalker({8, 8, 16777217, 0.5f, 0, 0, 1}, b).grid.Empty();
         },
         true, "at most 16777216 steps"},
        {"Voronoi 1024 x 1024 x 257",
         [](const char** b) {
             return GenerateVoronoi({1024, 1024, 257, 1, 0}, b).cells.Empty();
         },
         true, "at most 268435456 cells x points"},
        // Birth at 0 and survival at 9 flip every inner cell each pass, so the passes never settle.
        {"flipping cave, 2^28 updates",
         [](const char** b) {
             return GenerateCellularAutomata({2048, 2048, 50, 0, 9, 64, 1}, b).grid.Empty();
         },
         false, nullptr},
        {"flipping cave, one pass more",
         [](const char** b) {
             return GenerateCellularAutomata({2048, 2048, 50, 0, 9, 65, 1}, b).grid.Empty();
         },
         true, "at most 268435456 cell updates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* bound = nullptr;
        EXPECT_EQ(c.run(&bound), c.refused);
        if (c.bound == nullptr) {
            EXPECT_EQ(bound, nullptr);
        } else {
            ASSERT_NE(bound, nullptr);
            EXPECT_STREQ(bound, c.bound);
        }
    }
}

} // namespace
} // namespace Orvek::ProceduralGen
