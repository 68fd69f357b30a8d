/*
 * Pins what three rule-driven generators return: grammar expansion into stacked pieces, L-system
 * rewriting and drawing, and the chaining of room templates. Most parameter structs are filled by
 * position, so reordering their fields would change what the cases mean. Rewriting is checked on
 * plain strings first; the drawing test then runs with zero iterations, so the axiom itself is the
 * text the turtle reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "AI/ProceduralGen/RuleGenerators.h"

namespace Orvek::ProceduralGen {
namespace {

std::vector<float> Heights(const std::vector<GrammarPiece>& pieces)
{
    std::vector<float> heights;
    for (const GrammarPiece& piece : pieces) {
        heights.push_back(piece.position.y);
    }
    return heights;
}

std::vector<uint8_t> Types(const std::vector<GrammarPiece>& pieces)
{
    std::vector<uint8_t> types;
    for (const GrammarPiece& piece : pieces) {
        types.push_back(piece.type);
    }
    return types;
}

TEST(GrammarTest, ExpansionStacksPiecesByTheirTable)
{
    // The two vectors run parallel, one entry per expected piece in expansion order.
    struct Case {
        const char* name;
        GrammarParams params;
        std::vector<uint8_t> types;
        std::vector<float> heights;
    };
    // Expected heights are running totals: in the window case the first wall lifts the next piece
    // from 0 to 3, the window leaves it at 3, and the second wall lifts the roof to 6.
    const Case cases[] = {
        {"no start symbol", {{{"A", {"Wall"}, 1.0f}}, "", 4, 1}, {}, {}},
        {"no passes: the start symbol itself", {{{"A", {"Wall"}, 1.0f}}, "Tower", 0, 1}, {1}, {0.0f}},
        {"the window does not raise the height",
         {{{"house", {"Wall Window Wall Roof"}, 1.0f}}, "house", 4, 1},
         {3, 5, 3, 2},
         {0.0f, 3.0f, 3.0f, 6.0f}},
        {"a door stands at the ground",
         {{{"A", {"box Door floor x"}, 1.0f}}, "A", 1, 1},
         {0, 6, 4, 0},
         {0, 0, 3, 3.2f}},
        {"no alternatives: the rule's own text split", {{{"Wall Roof", {}, 1.0f}}, "Wall Roof", 1, 1}, {3, 2}, {0, 3}},
        {"a blank is no symbol, doubled blanks give none",
         {{{"A", {" Wall  Roof "}, 1.0f}}, "A", 1, 1},
         {3, 2},
         {0, 3}},
        {"no rule for the start: nothing changes", {{}, "Cylinder", 3, 1}, {1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GrammarPiece> pieces = ExpandGrammar(c.params);
        EXPECT_EQ(Types(pieces), c.types);
        // A length mismatch must end the test here, because the loop below indexes the pieces by
        // the expected count.
        ASSERT_EQ(Heights(pieces).size(), c.heights.size());
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            // Heights are float sums, so 3 plus 0.2 need not equal the literal 3.2f exactly.
            EXPECT_NEAR(pieces[i].position.y, c.heights[i], 1e-5f);
        }
    }
    const std::vector<GrammarPiece> wall = ExpandGrammar({{}, "wall", 0, 0});
    EXPECT_EQ(wall[0].size.z, 0.3f);
    EXPECT_EQ(wall[0].reserved, 0.0f);
}

TEST(GrammarTest, WeightsAndAlternativesDrawInOrder)
{
    // Two rules for one symbol, the second with all the weight: it always wins.
    const GrammarParams weighted{{{"A", {"Wall"}, 0.0f}, {"A", {"Roof"}, 1.0f}}, "A", 1, 3};
    EXPECT_EQ(Types(ExpandGrammar(weighted)), std::vector<uint8_t>{2});
    // Several alternatives draw a second time; the same seed gives the same pick.
    const GrammarParams alternatives{{{"A", {"Wall", "Roof", "Door", "Floor"}, 1.0f}}, "A", 1, 9};
    EXPECT_EQ(Types(ExpandGrammar(alternatives)), Types(ExpandGrammar(alternatives)));
    // A self-doubling rule stops its pass at 65536 symbols and no pass follows.
    const GrammarParams doubling{{{"A", {"A A"}, 1.0f}}, "A", 40, 1};
    // Each pass doubles the count, so 16 passes already reach 65536 and the 40 asked for would go
    // far past it.
    EXPECT_EQ(ExpandGrammar(doubling).size(), kMaxGrammarSymbols);
}

TEST(LSystemTest, RuleTextsParseByteByByte)
{
    struct Case {
        const char* rules;
        const char* axiom;
        uint32_t passes;
        const char* expected;
    };
    // Every pass reads the previous string whole: A, AB, ABA, ABAAB. The later of two rules for
    // one character wins, and only the first byte left of the equals sign is the key. So in "F=FF;
    // G=GG" the second rule belongs to the blank, and " F" becomes GG followed by FF.
    const Case cases[] = {
        {"F=F+F", "F", 2, "F+F+F+F"}, {"=X", "F", 3, "F"},           {"F=G;F=H", "F", 1, "H"},
        {"A=AB;B=A", "A", 2, "ABA"},  {"A=AB;B=A", "A", 3, "ABAAB"}, {"F=FF; G=GG", " F", 1, "GGFF"},
        {"FX=Y", "F", 1, "Y"},        {"F=", "FAF", 1, "A"},         {"F=G;", "F", 1, "G"},
        {"F=F+F", "F", 0, "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        EXPECT_EQ(RewriteLSystem(c.axiom, ParseLSystemRules(c.rules), c.passes, kMaxLSystemLength), c.expected);
    }
}

TEST(LSystemTest, RewritingIsBounded)
{
    // The limit is tested while building: the pass stops at the character that crosses it and none follows.
    const LSystemRules grow = ParseLSystemRules("F=" + std::string(1000, 'F'));
    // The first F gives 1000 characters, within 1500; the second gives 2000 and crosses, so no
    // second pass multiplies them again.
    const std::string text = RewriteLSystem("FF", grow, 10, 1500);
    EXPECT_EQ(text.size(), 2000u);
    // Pass one gives 4000. Pass two adds 1000 per character, and reaching exactly 100000 does not
    // count as crossing, so it stops one replacement later.
    EXPECT_EQ(RewriteLSystem("FFFF", grow, 10, 100000).size(), 101000u) << "one pass crosses, the next never runs";
    // An unchanging string ends at the first pass, and alternation runs at most 64 passes.
    EXPECT_EQ(RewriteLSystem("AB", ParseLSystemRules("A=A"), 4294967295u, kMaxLSystemLength), "AB");
    // The requested count is odd and would end on B if run in full; A shows that the even cap of
    // 64 applied.
    EXPECT_EQ(RewriteLSystem("A", ParseLSystemRules("A=B;B=A"), 4294967295u, kMaxLSystemLength), "A");
    EXPECT_EQ(RewriteLSystem("A", ParseLSystemRules("A=B;B=A"), 63, kMaxLSystemLength), "B");
}

TEST(LSystemTest, TheTurtleDrawsAndBoundsTheText)
{
    LSystemParams params;
    params.axiom = "F+F";
    params.iterations = 0;
    params.angle = 90.0f;
    params.stepLength = 1.0f;
    // The turtle starts at the origin facing +y, and a plus turns it left: (0,0) to (0,1), then to
    // (-1,1).
    const LSystemResult drawn = ExpandLSystem(params);
    ASSERT_EQ(drawn.segments.size(), 2u);
    EXPECT_NEAR(drawn.segments[0].to.x, 0.0f, 1e-5f);
    EXPECT_NEAR(drawn.segments[0].to.y, 1.0f, 1e-5f);
    EXPECT_NEAR(drawn.segments[1].to.x, -1.0f, 1e-5f);
    EXPECT_NEAR(drawn.segments[1].to.y, 1.0f, 1e-5f);
    EXPECT_NEAR(drawn.boundsMin.x, -1.0f, 1e-5f);
    EXPECT_NEAR(drawn.boundsMin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(drawn.boundsMax.y, 1.0f, 1e-5f);

    params.axiom = "ff+f";
    const LSystemResult moves = ExpandLSystem(params);
    EXPECT_TRUE(moves.segments.empty());
    EXPECT_EQ(moves.boundsMin.y, 0.0f) << "no segment: the bounds reset";
    EXPECT_EQ(moves.boundsMax.y, 0.0f);

    // The first F reaches (0,1), the bracketed one goes sideways to (-1,1), and the pop restores
    // the heading as well as the position, so the last F climbs to (0,2).
    params.axiom = "F[+F]]F";
    const LSystemResult branch = ExpandLSystem(params);
    ASSERT_EQ(branch.segments.size(), 3u);
    EXPECT_NEAR(branch.segments[2].from.y, 1.0f, 1e-5f) << "the pop restored the position";
    EXPECT_NEAR(branch.segments[2].to.y, 2.0f, 1e-5f) << "a second ] without a push changes nothing";
    params.axiom.clear();
    EXPECT_TRUE(ExpandLSystem(params).segments.empty());
}

TEST(PrefabAssemblyTest, RoomsChainThroughOppositeConnectors)
{
    EXPECT_TRUE(AssemblePrefabs({{}, 10, 1}).empty());
    const RoomTemplate hall{"hall", {4.0f, 3.0f, 6.0f}, {0, 1}};
    EXPECT_TRUE(AssemblePrefabs({{hall}, 0, 1}).empty());
    // Only +Z connectors: nothing has −Z, so no second room attaches.
    const RoomTemplate deadEnd{"end", {4.0f, 3.0f, 4.0f}, {0}};
    EXPECT_EQ(AssemblePrefabs({{deadEnd}, 5, 1}).size(), 1u);
    // A corridor of halls: each joins along z, half the two lengths away, and none overlaps another.
    const std::vector<PlacedRoom> rooms = AssemblePrefabs({{hall}, 4, 2});
    // Two halls 6 long have centres 3 + 3 = 6 apart, so every z is a multiple of 6, negative when
    // the chain grows backwards.
    ASSERT_EQ(rooms.size(), 4u);
    for (const PlacedRoom& room : rooms) {
        EXPECT_EQ(room.position.x, 0.0f);
        EXPECT_EQ(std::fmod(std::abs(room.position.z), 6.0f), 0.0f);
        EXPECT_EQ(room.reserved, 0u);
    }
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        for (std::size_t j = i + 1; j < rooms.size(); ++j) {
            // All rooms share x = 0 and sit on multiples of their own length, so differing z
            // values are enough to rule out overlap.
            EXPECT_NE(rooms[i].position.z, rooms[j].position.z);
        }
    }
    // Codes above 5 want +Z and do not move: the new room would sit on the first and is refused.
    const RoomTemplate odd{"odd", {2.0f, 2.0f, 2.0f}, {9, 0}};
    // Connector 0 finds no partner either, since this template offers no −Z, and the count stays
    // at the first room.
    EXPECT_EQ(AssemblePrefabs({{odd}, 3, 1}).size(), 1u);
}

} // namespace
} // namespace Orvek::ProceduralGen
