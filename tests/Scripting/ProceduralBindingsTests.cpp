/*
 * Runs AngelScript snippets against the ProceduralGen_ functions and checks what they leave
 * behind: cells, heights, strings, log lines and spawned entities. Most scripts do the comparing
 * themselves and trace "ok" or the name of the failed check. The generated grids live in the
 * module, not in the fixture, so they outlast a snippet; one test therefore has to run first, and
 * the spawn test builds a grid in one snippet and uses it in the next. Entities appear only once a
 * test has put its own World into the host's services.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

class ProceduralBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        // The World a test binds is a local of its body and is already destroyed when this runs,
        // so the pointer is dropped before the base class tears down.
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs the snippet and expects it to trace exactly "ok" once per check, with the failing checks' names.
    void ExpectChecks(const std::string& body)
    {
        const std::vector<std::string> lines = RunSnippet(body);
        for (const std::string& line : lines) {
            EXPECT_EQ(line, "ok");
        }
        // The loop above passes on an empty list, so a snippet that traced nothing has to be
        // caught here.
        EXPECT_FALSE(lines.empty());
    }
};

// Runs first in this binary: the module's grids start empty.
TEST_F(ProceduralBindingsTest, BeforeAnyCallEveryReadIsZero)
{
    // With both sizes 0, even (0, 0) lies outside the grid, and an outside read answers 0. A test
    // that generates a grid before this one would break it.
    ExpectChecks(R"(
        Trace(ProceduralGen_GetWidth() == 0 && ProceduralGen_GetGridHeight() == 0 ? "ok" : "size");
        Trace(ProceduralGen_GetCell(0, 0) == 0 && ProceduralGen_GetHeight(0, 0) == 0.0f ? "ok" : "cell");)");
}

TEST_F(ProceduralBindingsTest, TheFourteenDeclarationsAreRegistered)
{
    // The lookup matches the whole signature, so a changed return or parameter type, such as int
    // for uint, gives null just as a missing function does.
    for (const char* declaration :
         {"void ProceduralGen_CellularAutomata(uint, uint, uint, uint, uint)",
          "void ProceduralGen_RandomWalker(uint, uint, uint, uint)",
          "void ProceduralGen_BSP(uint, uint, uint, uint, uint)", "void ProceduralGen_DiamondSquare(uint, float, uint)",
          "string ProceduralGen_LSystem(const string &in, const string &in, uint)",
          "void ProceduralGen_Voronoi(uint, uint, uint, uint)", "void ProceduralGen_WFC(uint, uint, uint, uint)",
          "string ProceduralGen_Grammar(const string &in, const string &in, uint)",
          "int ProceduralGen_PrefabAssemble(int, uint)", "int ProceduralGen_GetCell(int, int)",
          "float ProceduralGen_GetHeight(int, int)", "int ProceduralGen_GetWidth()",
          "int ProceduralGen_GetGridHeight()", "void ProceduralGen_SpawnGrid(float, int, int)"}) {
        EXPECT_NE(host.GetEngine()->GetGlobalFunctionByDecl(declaration), nullptr) << declaration;
    }
}

// Each line is one edge case; a failing one traces its name.
TEST_F(ProceduralBindingsTest, GridsSizesAndReadsFollowTheLastCall)
{
    // Columns run from 0 to 39 and rows from 0 to 29, so (40, 0) and (0, 30) are the first reads
    // outside. Diamond-square sides are a power of two plus one: 100 lies above 65 and becomes
    // 129. 3e38 times 10 overflows a float to infinity. Six Voronoi points give indices 0 to 5,
    // three tiles 0 to 2. The order of calls matters: after the height grid GetCell must answer 0,
    // although the BSP before it had carved cells.
    ExpectChecks(R"(
        ProceduralGen_BSP(40, 30, 4, 10, 7);
        int carved = 0;
        for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) carved += ProceduralGen_GetCell(x, y);
        Trace(carved > 0 ? "ok" : "BSP carves");
        Trace(ProceduralGen_GetWidth() == 40 && ProceduralGen_GetGridHeight() == 30 ? "ok" : "BSP size");
        Trace(ProceduralGen_GetCell(40, 0) == 0 && ProceduralGen_GetCell(0, 30) == 0 ? "ok" : "BSP outside");
        Trace(ProceduralGen_GetCell(-1, 0) == 0 && ProceduralGen_GetHeight(3, 3) == 0.0f ? "ok" : "BSP reads");

        ProceduralGen_DiamondSquare(100, 0.5f, 1);
        Trace(ProceduralGen_GetWidth() == 129 && ProceduralGen_GetGridHeight() == 129 ? "ok" : "size 100 is 129");
        Trace(ProceduralGen_GetCell(5, 5) == 0 ? "ok" : "height grid has no cells");
        float h = ProceduralGen_GetHeight(64, 64);
        Trace(h >= 0.0f && h <= 1.0f && ProceduralGen_GetHeight(0, 0) == 0.5f ? "ok" : "heights");
        Trace(ProceduralGen_GetHeight(129, 0) == 0.0f ? "ok" : "height outside");
        ProceduralGen_DiamondSquare(1, 0.5f, 1);
        Trace(ProceduralGen_GetWidth() == 3 ? "ok" : "size 1 is 3");
        float inf = 3e38f * 10.0f;
        ProceduralGen_DiamondSquare(9, inf, 1);
        Trace(ProceduralGen_GetHeight(4, 4) == 0.5f ? "ok" : "infinite roughness counts as 0");

        ProceduralGen_Voronoi(30, 20, 6, 3);
        int highest = 0;
        for (int y = 0; y < 20; ++y) for (int x = 0; x < 30; ++x) highest = Max(highest, ProceduralGen_GetCell(x, y));
        Trace(highest > 0 && highest < 6 ? "ok" : "Voronoi indices");

        ProceduralGen_WFC(1025, 4, 4, 1);
        Trace(ProceduralGen_GetWidth() == 1025 && ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "WFC 1025");
        ProceduralGen_WFC(8, 8, 3, 2);
        int tileMax = 0;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) tileMax = Max(tileMax, ProceduralGen_GetCell(x, y));
        Trace(tileMax == 2 ? "ok" : "WFC tiles");
        ProceduralGen_WFC(4, 4, 0, 2);
        Trace(ProceduralGen_GetWidth() == 4 && ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "WFC no tiles");

        ProceduralGen_CellularAutomata(0, 12, 45, 5, 1);
        Trace(ProceduralGen_GetWidth() == 0 && ProceduralGen_GetGridHeight() == 12 ? "ok" : "zero width stored");
        ProceduralGen_CellularAutomata(10, 8, 0, 0, 1);
        Trace(ProceduralGen_GetCell(0, 0) == 1 && ProceduralGen_GetCell(4, 4) == 0 ? "ok" : "border only");
        ProceduralGen_RandomWalker(11, 9, 0, 1);
        Trace(ProceduralGen_GetCell(5, 4) == 0 && ProceduralGen_GetCell(4, 4) == 1 ? "ok" : "walker start");
        Trace(ProceduralGen_PrefabAssemble(10, 3) == 0 && ProceduralGen_PrefabAssemble(-1, 0) == 0 ? "ok" : "rooms");)");
}

TEST_F(ProceduralBindingsTest, RuleTextsGiveTheirStrings)
{
    // A and B swap on each pass, so the cap of 64 passes ends on A, where 4294967295 passes would
    // end on B. Doubling F reaches 4194304 letters after 22 passes, not yet past the cap; pass 23
    // adds two letters at a time and stops at 4194306. In the house, the first Wall raises the
    // height from 0 to 3 and the second to 6, while the Window leaves it alone. Rule names keep
    // their spaces, so " A" does not define A, which comes out as a Box.
    ExpectChecks(R"(
        Trace(ProceduralGen_LSystem("F", "F=F+F", 2) == "F+F+F+F" ? "ok" : "F=F+F");
        Trace(ProceduralGen_LSystem("F", "=X", 3) == "F" ? "ok" : "=X");
        Trace(ProceduralGen_LSystem("F", "F=G;F=H", 1) == "H" ? "ok" : "later wins");
        Trace(ProceduralGen_LSystem("AB", "A=A", 4294967295) == "AB" ? "ok" : "unchanging text");
        Trace(ProceduralGen_LSystem("A", "A=B;B=A", 4294967295) == "A" ? "ok" : "64 passes");
        Trace(ProceduralGen_LSystem("F", "F=FF", 30).length() == 4194306 ? "ok" : "length cap: the pass stops just past 4194304");
        Trace(ProceduralGen_Grammar("A=Tower", "A", 1) == "Cylinder at (0.000000,0.000000,0.000000)\n" ? "ok" : "tower");
        Trace(ProceduralGen_Grammar("A=Tower", "", 1) == "" ? "ok" : "empty start");
        Trace(ProceduralGen_Grammar("house=Wall Window Wall Roof", "house", 1) ==
              "Wall at (0.000000,0.000000,0.000000)\nWindow at (0.000000,3.000000,0.000000)\n" +
              "Wall at (0.000000,3.000000,0.000000)\nRoof at (0.000000,6.000000,0.000000)\n" ? "ok" : "house");
        Trace(ProceduralGen_Grammar("A=|", "A", 1) == "" ? "ok" : "an empty alternative is no symbol");
        Trace(ProceduralGen_Grammar("A=Door|Roof|", "A", 5).findFirst(" at (") > 0 ? "ok" : "alternatives");
        Trace(ProceduralGen_Grammar(" A=Roof", "A", 1) == "Box at (0.000000,0.000000,0.000000)\n" ? "ok" : "untrimmed");)");
}

TEST_F(ProceduralBindingsTest, RequestsPastTheBoundsAnswerAtOnceWithNoCells)
{
    Orvek::Testing::LogCapture log;
    // 4097 and 16777217 are one past their limits, and 4096 × 4096 cells times 100 points make
    // 1677721600, above 268435456. The refused cave still stores its size, so the width 4000000000
    // reads back as the int -294967296. The last call asks for exactly 256 tiles, which is
    // allowed.
    ExpectChecks(R"(
        ProceduralGen_CellularAutomata(4000000000, 4000000000, 45, 5, 1);
        Trace(ProceduralGen_GetWidth() == int(4000000000) && ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "cave");
        ProceduralGen_BSP(4097, 10, 4, 8, 1);
        Trace(ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "BSP side");
        ProceduralGen_RandomWalker(64, 64, 16777217, 1);
        Trace(ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "walker steps");
        ProceduralGen_Voronoi(4096, 4096, 100, 1);
        Trace(ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "Voronoi work");
        ProceduralGen_WFC(16, 16, 4000000000, 1);
        Trace(ProceduralGen_GetWidth() == 16 && ProceduralGen_GetCell(0, 0) == 0 ? "ok" : "WFC tiles");
        ProceduralGen_WFC(16, 16, 256, 1);
        Trace(ProceduralGen_GetCell(15, 15) >= 0 ? "ok" : "WFC 256 tiles");)");
    EXPECT_EQ(log.Count("ProceduralGen_CellularAutomata: grid sides at most 4096; nothing generated"), 1u);
    EXPECT_EQ(log.Count("ProceduralGen_BSP: grid sides at most 4096"), 1u);
    EXPECT_EQ(log.Count("ProceduralGen_RandomWalker: at most 16777216 steps"), 1u);
    EXPECT_EQ(log.Count("ProceduralGen_Voronoi: at most 268435456 cells x points"), 1u);
    EXPECT_EQ(log.Count("ProceduralGen_WFC: at most 256 tiles"), 1u);
    // Five refusals give five warnings in total, so the 256-tile request logged none.
    EXPECT_EQ(log.Count("[WARN"), 5u);
}

TEST_F(ProceduralBindingsTest, SpawnGridNamesAndPlacesOneEntityPerMatchingCell)
{
    ECS::World world;
    // The cave made here stays in the module and is what the second snippet spawns from; the
    // SpawnGrid beside it has no World to fill.
    RunSnippet("ProceduralGen_CellularAutomata(12, 10, 45, 2, 4); ProceduralGen_SpawnGrid(2.0f, 1, 0);");
    EXPECT_EQ(world.GetAllEntities().size(), 0u) << "no World yet: nothing";
    host.Services().world = &world;
    // 257 has to count as 1, its low byte, to reach 120; if it matched nothing, only the cells
    // holding 0 would spawn. The later call accepts both 0 and 1 yet adds nothing, because Voronoi
    // indices go into another grid.
    const std::vector<std::string> counts = RunSnippet(R"(
        uint before = Scene_GetEntityCount();
        ProceduralGen_SpawnGrid(2.0f, 257, 0);
        Trace("" + (Scene_GetEntityCount() - before));
        ProceduralGen_Voronoi(5, 5, 3, 1);
        ProceduralGen_SpawnGrid(1.0f, 0, 1);
        Trace("" + (Scene_GetEntityCount() - before));)");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], "120") << "every cell of a cave is a wall or open";
    EXPECT_EQ(counts[1], "120") << "the int grid is never spawned";
    bool found = false;
    for (const ECS::Entity entity : world.GetAllEntities()) {
        const auto* transform = world.GetComponent<ECS::TransformComponent>(entity);
        const auto* name = world.GetComponent<ECS::NameComponent>(entity);
        ASSERT_NE(transform, nullptr);
        ASSERT_NE(name, nullptr);
        // Cell (3, 5) at size 2 stands at x = 3 × 2 = 6 and z = 5 × 2 = 10; both products are
        // exact in float, so == is enough.
        if (transform->position.x == 6.0f && transform->position.z == 10.0f) {
            found = true;
            EXPECT_TRUE(name->name == "Wall" || name->name == "Floor") << name->name;
            EXPECT_EQ(transform->scale.y, 2.0f);
            EXPECT_EQ(transform->position.y, 0.0f);
        }
    }
    EXPECT_TRUE(found) << "column 3, row 5 at (6, 0, 10)";
}

TEST_F(ProceduralBindingsTest, SpawnGridRefusesGridsPastItsEntityBound)
{
    ECS::World world;
    host.Services().world = &world;
    Orvek::Testing::LogCapture log;
    // 1025 × 1024 open cells: one more than a call may create.
    RunSnippet("ProceduralGen_CellularAutomata(1025, 1024, 0, 0, 1); ProceduralGen_SpawnGrid(1.0f, 1, 0);");
    // 1025 × 1024 is 1049600, above 1048576. Both sides are within 4096, so the grid itself is
    // generated; the spawn is then refused as a whole instead of stopping at the bound.
    EXPECT_EQ(world.GetAllEntities().size(), 0u);
    EXPECT_EQ(log.Count("ProceduralGen_SpawnGrid: at most 1048576 entities a call"), 1u);
}

} // namespace
} // namespace Orvek::Scripting::Testing
