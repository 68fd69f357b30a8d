/*
 * Checks what becomes of a destroyed entity: loose debris pieces from one of the builders, or
 * fragments cut from its mesh that are entities of their own. Two tests call the builders directly
 * with a seeded generator and compare the pieces with recorded or computed values. The others set
 * up a FractureWorld, put the settings or config on the source, call Destroy with a hit point,
 * direction and force, and run Update. The outcome is read after that Update, from the components
 * in the world and from the system's debris, pre-fragment and cleanup lists. No world or generator
 * is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Math/SeededRandom.h"
#include "Simulation/DebrisBuilders.h"
#include "Simulation/DestructionSystem.h"

using namespace Orvek;
using ECS::Entity;
using Math::Vector3;
using Simulation::DebrisPiece;
using Simulation::DebrisSettings;
using Simulation::DebrisSource;
using Simulation::DestructionRequest;
using Simulation::DestructionSystem;
using Simulation::FracturePattern;

namespace {

// The time step handed to Update in these tests. It is far shorter than the lifetimes of over two
// seconds in the recorded pieces below, so debris made in a step can still be counted after it.
constexpr float kFractureStep = 1.0f / 30.0f;

/// The cube [-0.5, 0.5]^3 as a mesh component.
ECS::MeshComponent CubeMesh()
{
    ECS::MeshComponent mesh;
    const Vector3 corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Only the position is filled in; the other vertex fields keep their defaults. The faces share
    // these eight vertices by index, so moving one vertex moves each face that uses it.
    for (const Vector3& corner : corners) {
        ECS::Vertex vertex;
        vertex.position = corner;
        mesh.vertices.push_back(vertex);
    }
    mesh.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 7, 3, 0, 4, 7,
                    1, 6, 5, 1, 2, 6, 3, 6, 2, 3, 7, 6, 0, 1, 5, 0, 5, 1};
    return mesh;
}

// A world with a destruction system bound to it. The system is given a pointer to the world
// member, so world is declared first and outlives it, and an instance must not be copied or moved:
// the copied system would still refer to the old world.
struct FractureWorld {
    ECS::World world;
    DestructionSystem system;

    FractureWorld() { system.Initialize(&world); }

    /// A destructible at position with scale, its material's colour base, and optionally a mesh and fracture.
    Entity Source(const Vector3& position, const Vector3& scale, bool withMesh, bool withFracture)
    {
        const Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        transform.scale = scale;
        world.AddComponent(entity, transform);
        ECS::MaterialComponent material;
        material.baseColor = {0.5f, 0.4f, 0.3f};
        world.AddComponent(entity, material);
        // Default component, not yet destroyed. The tests reach the different outcomes through the
        // mesh and the fracture config added below, not through this component.
        world.AddComponent(entity, ECS::DestructibleComponent{});
        if (withMesh) {
            world.AddComponent(entity, CubeMesh());
        }
        // Without this config the source breaks into debris pieces; with it and a mesh that can be
        // cut, it breaks into fragment entities. Tests that need other limits edit the component
        // afterwards, before the Update that reads it.
        if (withFracture) {
            world.AddComponent(entity, ECS::FractureConfigComponent{});
        }
        return entity;
    }

    // Collects the valid entities whose name matches exactly, in the order GetEntitiesWith yields
    // them. The pre-cut test compares this list with the system's own using ==, so the order
    // matters there and not just the content.
    std::vector<Entity> Named(const std::string& name)
    {
        std::vector<Entity> found;
        for (const Entity entity : world.GetEntitiesWith<ECS::NameComponent>()) {
            if (world.IsValid(entity) && world.GetComponent<ECS::NameComponent>(entity)->name == name) {
                found.push_back(entity);
            }
        }
        return found;
    }
};

// Compares axis by axis with an absolute tolerance of 2e-4, which leaves room for the six-decimal
// rounding of the recorded values and small floating-point differences. The label tells which
// property failed, as the same helper serves positions, velocities, colours and sizes.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 2e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 2e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 2e-4f) << what;
}

// The recorded result for one piece. Age is not part of it, since a new piece is expected to start
// at exactly zero.
struct GoldenPiece {
    Vector3 position;
    Vector3 velocity;
    float lifetime;
    Vector3 color;
    Vector3 size;
};

// Pins the sequence of random draws in each builder. Adding, removing or swapping a draw changes
// the values that follow, so the second piece is compared as well: it only matches if the first
// one consumed the expected number of draws.
TEST(FracturePatterns, EachBuilderDrawsInItsOrder)
{
    // From the destruction's first random state, an entity at (1, 2, 3) scaled (2, 1, 0.5) with colour
    // (0.5, 0.4, 0.3), hit at (1.5, 2, 3) along +z with force 4; eight pieces asked for.
    struct Case {
        FracturePattern pattern;
        void (*build)(const DebrisSource&, Math::SeededRandom&, std::vector<DebrisPiece>&);
        GoldenPiece first;
        GoldenPiece second;
    };
    // The grid entry can be checked by hand: eight pieces make two cells per axis, so scale (2, 1,
    // 0.5) gives cells of (1, 0.5, 0.25). The first centre is (1 - 0.5, 2 - 0.25, 3 - 0.125) =
    // (0.5, 1.75, 2.875), and 0.48 of a cell is (0.48, 0.24, 0.12). Its velocities point away from
    // the hit at (1.5, 2, 3), which is why the second piece, also at x = 1.5, has no x velocity.
    const Case cases[] = {
        {FracturePattern::RandomBoxes,
         &Simulation::BuildRandomBoxDebris,
         {{1.611324f, 2.335351f, 3.022228f},
          {1.418711f, 4.273706f, 1.483270f},
          2.406601f,
          {0.475269f, 0.436666f, 0.360481f},
          {0.351205f, 0.175602f, 0.087801f}},
         {{0.880752f, 2.470054f, 3.108798f},
          {-4.381035f, 3.325522f, 1.969723f},
          3.180481f,
          {0.410011f, 0.351274f, 0.308899f},
          {0.998214f, 0.499107f, 0.249553f}}},
        {FracturePattern::Grid,
         &Simulation::BuildGridDebris,
         {{0.5f, 1.75f, 2.875f},
          {-5.217028f, -1.304257f, -0.652128f},
          2.882864f,
          {0.467862f, 0.432722f, 0.259753f},
          {0.48f, 0.24f, 0.12f}},
         {{1.5f, 1.75f, 2.875f},
          {0.0f, -3.140336f, -1.570168f},
          2.928451f,
          {0.549745f, 0.421760f, 0.347005f},
          {0.48f, 0.24f, 0.12f}}},
        {FracturePattern::RadialWedges,
         &Simulation::BuildRadialWedgeDebris,
         {{2.132956f, 2.017782f, 3.038742f},
          {3.507638f, 1.551281f, 0.214698f},
          3.725778f,
          {0.488075f, 0.375269f, 0.336666f},
          {0.105361f, 0.140482f, 0.105361f}},
         {{1.874300f, 2.198979f, 3.452232f},
          {3.353568f, 4.196746f, 4.051812f},
          2.415283f,
          {0.536766f, 0.410255f, 0.210011f},
          {0.218261f, 0.291015f, 0.218261f}}},
        {FracturePattern::Shards,
         &Simulation::BuildShardDebris,
         {{1.588911f, 2.335351f, 3.152831f},
          {1.504330f, 6.869041f, 4.585827f},
          2.703611f,
          {0.533230f, 0.549234f, 0.365279f},
          {0.105361f, 0.105361f, 0.105361f}},
         {{2.326157f, 2.422504f, 3.248265f},
          {6.250145f, 4.709117f, 3.878205f},
          2.207168f,
          {0.543816f, 0.548290f, 0.395221f},
          {0.216056f, 0.216056f, 0.216056f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pattern));
        DebrisSource source{{1.0f, 2.0f, 3.0f},
                            {2.0f, 1.0f, 0.5f},
                            {0.5f, 0.4f, 0.3f},
                            {},
                            {1.5f, 2.0f, 3.0f},
                            {0.0f, 0.0f, 1.0f},
                            4.0f};
        // Only the pattern is set. The piece count stays at its default, which is where the eight
        // pieces asserted below come from.
        source.settings.pattern = c.pattern;
        // A new generator for each case starts from the same state, so a changed draw in one
        // builder cannot shift the values of the next.
        Math::SeededRandom random(DestructionSystem::kInitialRandomState, Math::SeededRandom::kDebrisSteps);
        std::vector<DebrisPiece> pieces;
        c.build(source, random, pieces);
        // Fatal on a mismatch, because the checks below index into the list.
        ASSERT_EQ(pieces.size(), 8u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const GoldenPiece& golden = i == 0 ? c.first : c.second;
            ExpectNear(pieces[i].position, golden.position, "position");
            ExpectNear(pieces[i].velocity, golden.velocity, "velocity");
            EXPECT_NEAR(pieces[i].lifetime, golden.lifetime, 2e-4f);
            ExpectNear(pieces[i].color, golden.color, "colour");
            ExpectNear(pieces[i].size, golden.size, "size");
            EXPECT_EQ(pieces[i].age, 0.0f);
        }
        // A shard has six vertices and eight triangles (24 indices), with random vertex heights
        // that also belong to the draw sequence. The other builders make boxes or wedges of eight
        // vertices and twelve triangles.
        if (c.pattern == FracturePattern::Shards) {
            ASSERT_EQ(pieces[0].vertices.size(), 6u);
            EXPECT_NEAR(pieces[0].vertices[1].y, -0.363334f, 2e-4f) << "first random height";
            EXPECT_NEAR(pieces[0].vertices[5].y, -0.305989f, 2e-4f) << "last random height";
            EXPECT_EQ(pieces[0].indices.size(), 24u);
        } else {
            EXPECT_EQ(pieces[0].vertices.size(), 8u);
            EXPECT_EQ(pieces[0].indices.size(), 36u);
        }
    }
}

// Runs each count through the whole system rather than the builder, so the path from
// SetDebrisSettings to Debris() is covered too. The source has neither mesh nor fracture config,
// which leads to the debris builders.
TEST(FracturePatterns, PieceCountsAreClampedPerBuilder)
{
    struct Case {
        FracturePattern pattern;
        uint32_t asked;
        std::size_t made;
    };
    // A grid needs a whole cube of cells, so the count is rounded down: 26 gives 2 x 2 x 2 = 8, 27
    // gives 3 x 3 x 3, and 1000 ends at 6 x 6 x 6 = 216, the largest cube not above the 256 limit
    // of the other patterns. Wedges start at three. A pattern value of 4 makes no pieces.
    const Case cases[] = {
        {FracturePattern::RandomBoxes, 0, 1},
        {FracturePattern::RandomBoxes, 8, 8},
        {FracturePattern::RandomBoxes, 1000, 256},
        {FracturePattern::Grid, 0, 1},
        {FracturePattern::Grid, 8, 8},
        {FracturePattern::Grid, 26, 8},
        {FracturePattern::Grid, 27, 27},
        {FracturePattern::Grid, 1000, 216},
        {FracturePattern::RadialWedges, 0, 3},
        {FracturePattern::RadialWedges, 8, 8},
        {FracturePattern::RadialWedges, 1000, 256},
        {FracturePattern::Shards, 0, 1},
        {FracturePattern::Shards, 8, 8},
        {FracturePattern::Shards, 1000, 256},
        {static_cast<FracturePattern>(4), 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.pattern)) + " asked " + std::to_string(c.asked));
        FractureWorld f;
        const Entity entity = f.Source({}, {1.0f, 1.0f, 1.0f}, false, false);
        DebrisSettings settings;
        settings.pattern = c.pattern;
        settings.pieceCount = c.asked;
        f.system.SetDebrisSettings(entity, settings);
        f.system.Destroy(entity, {}, {0.0f, -1.0f, 0.0f}, 1.0f);
        f.system.Update(kFractureStep);
        EXPECT_EQ(f.system.Debris().size(), c.made);
    }
}

// Uses a different scale on each axis, so that mixing up two axes shows, and puts the hit at the
// centre with no direction. Only positions and sizes are compared, and these follow from the scale
// alone.
TEST(FracturePatterns, AGridOfEightFillsTheOctants)
{
    const Vector3 p{1.0f, 2.0f, 3.0f};
    DebrisSource source{p, {2.0f, 4.0f, 6.0f}, {0.5f, 0.4f, 0.3f}, {}, p, {}, 1.0f};
    source.settings.pattern = FracturePattern::Grid;
    Math::SeededRandom random(DestructionSystem::kInitialRandomState, Math::SeededRandom::kDebrisSteps);
    std::vector<DebrisPiece> pieces;
    Simulation::BuildGridDebris(source, random, pieces);
    ASSERT_EQ(pieces.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the side in x, y and z. Index 5 is binary 101, so
        // its octant is (1, -1, 1) and its centre (1 + 0.5, 2 - 1, 3 + 1.5) = (1.5, 1, 4.5), a
        // quarter of the scale away from the middle on each axis.
        const Vector3 octant{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
        ExpectNear(pieces[i].position, p + octant * Vector3{0.5f, 1.0f, 1.5f}, "x fastest, then y, then z");
        ExpectNear(pieces[i].size, {0.48f, 0.96f, 1.44f}, "0.48 of a cell");
    }
}

// Breaks the source, then one of its fragments, then one of theirs. Each generation carries a
// config with a lower count and a greater depth, until fragments appear that have no config and
// cannot be destroyed again.
TEST(FracturePatterns, FragmentsBreakAgainWithFewerPiecesUntilTheLastGeneration)
{
    FractureWorld f;
    const Entity source = f.Source({0.0f, 5.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true, true);
    f.system.Destroy(source, {0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1.0f);
    f.system.Update(kFractureStep);
    std::vector<Entity> generation = f.Named("Fragment");
    ASSERT_FALSE(generation.empty());
    EXPECT_LE(generation.size(), 8u);
    // Cutting the mesh replaces the debris builders, so no loose pieces are made beside the
    // fragments.
    EXPECT_TRUE(f.system.Debris().empty());

    const struct {
        int32_t count;
        int32_t depth;
    } expected[] = {{4, 1}, {3, 2}};
    for (const auto& level : expected) {
        SCOPED_TRACE(level.depth);
        for (const Entity fragment : generation) {
            const auto* config = f.world.GetComponent<ECS::FractureConfigComponent>(fragment);
            ASSERT_NE(config, nullptr);
            EXPECT_EQ(config->fragmentCount, level.count);
            EXPECT_EQ(config->currentDepth, level.depth);
            // The force shrinks by 0.7 per generation from the default of 5: 3.5 at depth 1 and
            // 2.45 at depth 2.
            EXPECT_FLOAT_EQ(config->explosionForce, 5.0f * (level.depth == 1 ? 0.7f : 0.49f));
            ASSERT_NE(f.world.GetComponent<ECS::DestructibleComponent>(fragment), nullptr);
            const auto* body = f.world.GetComponent<ECS::RigidbodyComponent>(fragment);
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->bodyType, ECS::BodyType::Dynamic);
            EXPECT_GE(body->mass, 0.1f);
            EXPECT_NE(f.world.GetComponent<ECS::BoxColliderComponent>(fragment), nullptr);
        }
        // Older fragments stay in the world under the same name, so the new generation is found as
        // the difference between the lists before and after the Update. This list must therefore
        // be taken before Destroy.
        const std::vector<Entity> before = f.Named("Fragment");
        const Entity next = generation.front();
        const Vector3 at = f.world.GetComponent<ECS::TransformComponent>(next)->position;
        f.system.Destroy(next, at, {0.0f, -1.0f, 0.0f}, 1.0f);
        f.system.Update(kFractureStep);
        generation.clear();
        for (const Entity entity : f.Named("Fragment")) {
            if (std::find(before.begin(), before.end(), entity) == before.end()) {
                generation.push_back(entity);
            }
        }
        // Guards the next round's front() and keeps the loops over the generation from passing
        // with nothing to check.
        ASSERT_FALSE(generation.empty());
    }
    for (const Entity fragment : generation) {
        EXPECT_EQ(f.world.GetComponent<ECS::DestructibleComponent>(fragment), nullptr) << "the last generation";
        EXPECT_EQ(f.world.GetComponent<ECS::FractureConfigComponent>(fragment), nullptr);
    }
}

// The source's limit of four is already used up by four tracked entities when it is cut. The one
// tracked first must go and the three after it must stay.
TEST(FracturePatterns, ANewCutMakesRoomByDestroyingTheOldestFragment)
{
    FractureWorld f;
    const Entity source = f.Source({}, {1.0f, 1.0f, 1.0f}, true, true);
    f.world.GetComponent<ECS::FractureConfigComponent>(source)->maxFragmentEntities = 4;
    std::vector<Entity> tracked;
    for (int i = 0; i < 4; ++i) {
        tracked.push_back(f.world.CreateEntity());
        // The order of these calls sets the age, so tracked[0] is the oldest. The later three are
        // still valid after the step, so the lifetime of -1 does not expire them within it.
        f.system.TrackFragmentEntity(tracked.back(), -1.0f);
    }
    f.system.Destroy(source, {}, {0.0f, -1.0f, 0.0f}, 1.0f);
    f.system.Update(kFractureStep);
    EXPECT_FALSE(f.world.IsValid(tracked[0]));
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(f.world.IsValid(tracked[i])) << i;
    }
}

// Follows pre-cut pieces through their two states: hidden, kinematic and jointed to the source
// after the first Update, then visible, dynamic and free once the source is destroyed. The same
// entities must be used in both.
TEST(FracturePatterns, PreCutPiecesWaitHiddenAndAreReleasedOnDestruction)
{
    FractureWorld f;
    const Entity source = f.Source({0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, true, true);
    auto* config = f.world.GetComponent<ECS::FractureConfigComponent>(source);
    config->preFracture = true;
    config->jointBreakForce = 42.0f;
    f.system.Update(kFractureStep);
    EXPECT_TRUE(f.world.GetComponent<ECS::FractureConfigComponent>(source)->preFractured);
    ASSERT_TRUE(f.system.PreFragments().contains(source));
    // A copy, not a reference: the system drops this entry when the source is destroyed, and the
    // list is still needed afterwards to check the released pieces.
    const std::vector<Entity> pieces = f.system.PreFragments().at(source);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(f.Named("PreFragment"), pieces);
    for (const Entity piece : pieces) {
        EXPECT_FALSE(f.world.GetComponent<ECS::TransformComponent>(piece)->visible);
        const auto* body = f.world.GetComponent<ECS::RigidbodyComponent>(piece);
        EXPECT_EQ(body->bodyType, ECS::BodyType::Kinematic);
        EXPECT_FALSE(body->useGravity);
        // The joint ties the piece to the source with the break force from the config, here 42.
        // Release has to remove it, or the piece would stay bound to the destroyed source.
        const auto* joint = f.world.GetComponent<ECS::FixedJointComponent>(piece);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->entityA, source);
        EXPECT_EQ(joint->entityB, piece);
        EXPECT_TRUE(joint->breakable);
        EXPECT_EQ(joint->breakForce, 42.0f);
        EXPECT_EQ(f.world.GetComponent<ECS::DestructibleComponent>(piece), nullptr);
    }
    // Waiting pieces are not yet in the cleanup list. They enter it on release, which the size
    // check at the end confirms.
    EXPECT_TRUE(f.system.FragmentCleanup().empty());
    f.system.Update(kFractureStep);
    EXPECT_EQ(f.system.PreFragments().at(source), pieces) << "cut once";

    f.system.Destroy(source, {0.0f, 3.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1.0f);
    f.system.Update(kFractureStep);
    EXPECT_FALSE(f.system.PreFragments().contains(source));
    EXPECT_TRUE(f.Named("Fragment").empty()) << "released, not cut again";
    for (const Entity piece : pieces) {
        EXPECT_TRUE(f.world.GetComponent<ECS::TransformComponent>(piece)->visible);
        const auto* body = f.world.GetComponent<ECS::RigidbodyComponent>(piece);
        EXPECT_EQ(body->bodyType, ECS::BodyType::Dynamic);
        EXPECT_TRUE(body->useGravity);
        EXPECT_GT(body->velocity.Length(), 0.0f);
        EXPECT_EQ(f.world.GetComponent<ECS::FixedJointComponent>(piece), nullptr);
    }
    EXPECT_EQ(f.system.FragmentCleanup().size(), pieces.size());
}

// Two meshes that give no fragments, with different outcomes: a flattened one turns into debris,
// while one without vertices leaves nothing behind.
TEST(FracturePatterns, AMeshThatCannotBeCutFallsBackToRandomBoxes)
{
    FractureWorld f;
    const Entity source = f.Source({}, {1.0f, 1.0f, 1.0f}, true, true);
    // Setting y to 0 in each vertex squashes the cube into a plane without volume, so there is
    // nothing to cut into solid parts. The eight pieces below are the default debris count.
    for (ECS::Vertex& vertex : f.world.GetComponent<ECS::MeshComponent>(source)->vertices) {
        vertex.position.y = 0.0f;
    }
    f.system.Destroy(source, {}, {0.0f, -1.0f, 0.0f}, 1.0f);
    f.system.Update(kFractureStep);
    EXPECT_TRUE(f.Named("Fragment").empty());
    EXPECT_EQ(f.system.Debris().size(), 8u);

    // Without mesh vertices the entity is only hidden.
    FractureWorld g;
    const Entity hollow = g.Source({}, {1.0f, 1.0f, 1.0f}, false, true);
    // An empty mesh component is not the same as none. The count test above uses a source with no
    // mesh component and no config and does get debris; this one gets neither debris nor
    // fragments, yet is marked destroyed.
    g.world.AddComponent(hollow, ECS::MeshComponent{});
    g.system.Destroy(hollow, {}, {0.0f, -1.0f, 0.0f}, 1.0f);
    g.system.Update(kFractureStep);
    EXPECT_TRUE(g.world.GetComponent<ECS::DestructibleComponent>(hollow)->isDestroyed);
    EXPECT_TRUE(g.system.Debris().empty());
    EXPECT_TRUE(g.Named("Fragment").empty());
}

} // namespace
