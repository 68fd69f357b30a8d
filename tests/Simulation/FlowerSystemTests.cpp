/*
 * Plays the flower game through scripted input and hand-placed parts. A test polls the cursor and
 * button, calls Update, and then reads the grab, tether, particle and score state. Many updates
 * use a time step of 0: the spring is then skipped, so a part stays where the test put it, while
 * tethers are still measured and their clock advances by 1/60 s. A tether is set up by its first
 * Update and can break from its ninth on, so tests of breaking first run nine updates at rest. The
 * fixture's SetUp is called again wherever a test clears the World.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Simulation/FlowerSystem.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedInputDevice.h"

// The flower game on a small World: a camera at z = 10 looking down -z over a 640 x 360 picture, a stem one unit
// below the origin and parts tethered to it. The cursor at the picture's centre looks straight at the origin.
namespace {

using namespace Orvek;
using namespace Orvek::ECS;
using Math::Vector3;

constexpr float kWidth = 640.0f;
constexpr float kHeight = 360.0f;
// Larger than any speed or travel in these tests, so a limit set to it cannot be reached.
constexpr float kFar = 1e9f;

class FlowerSystemTest : public ::testing::Test {
protected:
    // Also called by the tests themselves after world.Clear(), to rebuild the camera and stem and
    // hand the new camera to the system. The stem at y = -1 gives a part at the origin a tether
    // with a rest length of 1, which the stretch numbers below build on. The ground at -5 is where
    // freed parts land.
    void SetUp() override
    {
        camera = world.CreateEntity();
        world.AddComponent(camera, TransformComponent{});
        world.GetComponent<TransformComponent>(camera)->position = {0.0f, 0.0f, 10.0f};
        world.AddComponent(camera, CameraComponent{});
        stem = world.CreateEntity();
        world.AddComponent(stem, TransformComponent{});
        world.GetComponent<TransformComponent>(stem)->position = {0.0f, -1.0f, 0.0f};
        world.AddComponent(stem, FlowerStemComponent{});
        world.GetComponent<FlowerStemComponent>(stem)->groundLevel = -5.0f;
        flowers.SetWorld(&world);
        flowers.SetEnabled(true);
        flowers.SetCameraEntity(camera);
        flowers.SetViewport(0.0f, 0.0f, kWidth, kHeight);
        flowers.SetScreenSize(static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight));
    }

    /// A grabbable part at position on a tether to the stem; only the distance and the sustained and snap rules
    /// can break it unless loose is set (then the default speed and travel limits apply too).
    Entity AddPart(const Vector3& position, bool loose = false)
    {
        const Entity part = world.CreateEntity();
        world.AddComponent(part, TransformComponent{});
        world.GetComponent<TransformComponent>(part)->position = position;
        TetherComponent tether;
        // The same entity serves as anchor and as the stem whose counters and ground level apply
        // to the part.
        tether.stemEntity = stem;
        tether.connectedEntity = stem;
        if (!loose) {
            // Tests move parts by writing their position, a jump that would count as a very high
            // speed and break the tether for the wrong reason.
            tether.relativeSpeedThreshold = tether.ownSpeedThreshold = kFar;
            tether.absoluteTravelThreshold = tether.relativeTravelThreshold = kFar;
        }
        world.AddComponent(part, tether);
        world.AddComponent(part, GrabbableComponent{});
        return part;
    }

    // One call is one input frame: a press or release is seen as a change between two polls.
    // Update does not poll, so a test can let several input frames pass between two updates.
    void Poll(const Math::Vector2& cursor, bool held)
    {
        input.device.cursor = cursor;
        if (held) {
            input.device.buttons.insert(0);
        } else {
            input.device.buttons.erase(0);
        }
        Input::Update();
    }

    // These accessors dereference unchecked, so the entity must carry the component.
    TetherComponent& Tether(Entity e) { return *world.GetComponent<TetherComponent>(e); }
    GrabbableComponent& Grab(Entity e) { return *world.GetComponent<GrabbableComponent>(e); }
    Vector3& Position(Entity e) { return world.GetComponent<TransformComponent>(e)->position; }

    Testing::ScopedScriptedInput input;
    // Declared before the system that points to it, so it is destroyed after it.
    World world;
    FlowerSystem flowers;
    Entity camera = kNullEntity;
    Entity stem = kNullEntity;
    const Math::Vector2 kCentre{kWidth / 2.0f, kHeight / 2.0f};
};

TEST_F(FlowerSystemTest, PressPicksTheNearestGrabbableUnderTheCursorInsideThePicture)
{
    struct Row {
        const char* name;
        Math::Vector2 cursor;
        float viewportRight;
        float grabRadius;
        bool picked;
    };
    const Row rows[] = {
        {"on the part", kCentre, kWidth, 0.5f, true},
        {"outside the picture", {kWidth + 5.0f, kHeight / 2.0f}, kWidth, 0.5f, false},
        {"empty picture", kCentre, 0.0f, 0.5f, false},
        {"radius 0", kCentre, kWidth, 0.0f, false},
        {"negative radius", kCentre, kWidth, -1.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first round discards what the fixture had already built, so each row starts from the
        // same World.
        world.Clear();
        SetUp();
        const Entity part = AddPart({0.0f, 0.0f, 0.0f});
        Grab(part).grabRadius = row.grabRadius;
        // Comes after SetUp, which would otherwise put back the full width. A right edge of 0
        // leaves a picture without area.
        flowers.SetViewport(0.0f, 0.0f, row.viewportRight, kHeight);
        // The row before left the button held. Letting go first makes the next poll a new press.
        Poll(kCentre, false);
        flowers.Update(0.0f);
        Poll(row.cursor, true);
        flowers.Update(0.0f);
        EXPECT_EQ(flowers.GetGrabbedEntity(), row.picked ? part : kNullEntity);
        EXPECT_EQ(Grab(part).isGrabbed, row.picked);
        if (row.picked) {
            // The camera stands at z = 10 and the part at z = 0, so the depth is 10.
            EXPECT_NEAR(flowers.GetGrabDepth(), 10.0f, 1e-4f);
            EXPECT_EQ(Grab(part).grabStartPosition, (Vector3{0.0f, 0.0f, 0.0f}));
        }
        // A new system drops the grab and all settings. The next row's SetUp connects it to the
        // World again.
        flowers = FlowerSystem{};
    }
}

TEST_F(FlowerSystemTest, EqualDistancesKeepTheFirstAndACloseOneDragsAtADepthOfATenth)
{
    const Entity first = AddPart({0.0f, 0.0f, 0.0f});
    AddPart({0.0f, 0.0f, 0.0f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    // Both parts are hit at the same distance, so a later one has to be strictly nearer to replace
    // an earlier one.
    EXPECT_EQ(flowers.GetGrabbedEntity(), first);

    // The first part has to be let go before another can be picked.
    Poll(kCentre, false);
    flowers.Update(0.0f);
    // Only 0.05 in front of the camera, and nearer than the two others. The drag depth is raised
    // to 0.1, as a plane almost on the camera would leave the part next to no room to move.
    const Entity close = AddPart({0.0f, 0.0f, 9.95f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    EXPECT_EQ(flowers.GetGrabbedEntity(), close);
    EXPECT_FLOAT_EQ(flowers.GetGrabDepth(), 0.1f);
}

TEST_F(FlowerSystemTest, DraggingMovesTheTargetOnTheDepthPlaneAndReleaseDropsIt)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    ASSERT_EQ(flowers.GetGrabbedEntity(), part);
    // Moves the cursor sideways alone, so the target shifts in x and stays on the plane through
    // the point of the grab, at z = 0.
    Poll({kCentre.x + 100.0f, kCentre.y}, true);
    flowers.Update(0.0f);
    const Vector3 target = Grab(part).grabTarget;
    EXPECT_GT(target.x, 0.5f);
    EXPECT_NEAR(target.z, 0.0f, 1e-3f);

    Poll({kCentre.x + 100.0f, kCentre.y}, false);
    flowers.Update(0.0f);
    EXPECT_EQ(flowers.GetGrabbedEntity(), kNullEntity);
    EXPECT_FALSE(Grab(part).isGrabbed);
}

TEST_F(FlowerSystemTest, AReleaseWhileNoUpdateRanStillDropsThePart)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    ASSERT_TRUE(Grab(part).isGrabbed);
    // A menu was open: the release edge passed while the game did not update.
    Poll(kCentre, false);
    // The first poll carries the release edge, and this second one no longer does. The Update can
    // therefore learn of the release just from the button being up, not from the edge.
    Poll(kCentre, false);
    flowers.Update(0.0f);
    EXPECT_EQ(flowers.GetGrabbedEntity(), kNullEntity);
    EXPECT_FALSE(Grab(part).isGrabbed);
}

TEST_F(FlowerSystemTest, WithoutAPickingCameraNothingIsPickedAndAHeldPartStaysHeld)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    ASSERT_TRUE(Grab(part).isGrabbed);
    // Without the camera component the mouse handling is skipped as a whole, so even the release
    // has no effect and the part remains held.
    world.RemoveComponent<CameraComponent>(camera);
    Poll(kCentre, false);
    flowers.Update(0.0f);
    EXPECT_EQ(flowers.GetGrabbedEntity(), part);

    // A singular projection (near = far) gives a ray that hits nothing and moves no target.
    world.AddComponent(camera, CameraComponent{});
    // With the camera back, this release is handled and drops the part. The null entity checked at
    // the end then means that the new press picked nothing.
    Poll(kCentre, false);
    flowers.Update(0.0f);
    world.GetComponent<CameraComponent>(camera)->farPlane = world.GetComponent<CameraComponent>(camera)->nearPlane;
    Poll(kCentre, true);
    flowers.Update(0.0f);
    EXPECT_EQ(flowers.GetGrabbedEntity(), kNullEntity);
}

TEST_F(FlowerSystemTest, BreakRulesFireOnlyPastTheirLimits)
{
    struct Row {
        const char* name;
        std::vector<float> stretches; ///< beyond the rest length of 1, one per armed update
        bool broken;
    };
    // Tension is the stretch divided by the distance limit of 1.2: 0.96 gives 0.8, 0.948 gives
    // 0.79, 0.492 gives 0.41 and 0.468 gives 0.39. A tether that was at 0.8 or more breaks when
    // its tension drops below 0.4, which is the snap. A stretch of exactly 1.2 gives 1 and still
    // holds.
    const Row rows[] = {
        {"exactly at the distance limit", {1.2f}, false},
        {"just past it", {1.21f}, true},
        {"taut to 0.8, then below 0.4", {0.96f, 0.468f}, true},
        {"taut to 0.8, then to 0.41", {0.96f, 0.492f}, false},
        {"taut to 0.79, then slack", {0.948f, 0.0f}, false},
        {"taut to 0.8, then straight to slack", {0.96f, 0.0f}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world.Clear();
        SetUp();
        const Entity part = AddPart({0.0f, 0.0f, 0.0f});
        // Gets past the eight unarmed updates with the part at rest, so each stretch that follows
        // is judged by an armed tether.
        for (int i = 0; i < 9; ++i) {
            flowers.Update(0.0f);
        }
        ASSERT_FALSE(Tether(part).broken);
        for (const float stretch : row.stretches) {
            // Update measures the position it finds, so the part is moved first. The y value
            // equals the stretch, because the rest position is the origin.
            Position(part) = {0.0f, stretch, 0.0f};
            flowers.Update(0.0f);
        }
        EXPECT_EQ(Tether(part).broken, row.broken);
        flowers = FlowerSystem{};
    }
}

TEST_F(FlowerSystemTest, HeldTautATetherBreaksOnItsEighteenthArmedUpdateWhateverTheFrameTime)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    flowers.Update(0.0f);                 // set-up at rest
    // Below the limit of 1.2, so the distance rule stays out of it and the break must come from
    // being held taut.
    Position(part) = {0.0f, 1.08f, 0.0f}; // tension 0.9
    int updates = 1;
    // The bound turns a tether that never breaks into a failed check instead of an endless loop.
    while (!Tether(part).broken && updates < 100) {
        Position(part) = {0.0f, 1.08f, 0.0f};
        flowers.Update(0.0f);
        ++updates;
    }
    // Eight unarmed updates, then eighteen of 1/60 s held taut.
    EXPECT_EQ(updates, 26);
}

TEST_F(FlowerSystemTest, OneBreakPerUpdateCountedByTagAndLogged)
{
    const Entity healthy = AddPart({0.0f, 0.0f, 0.0f});
    const Entity withered = AddPart({0.0f, 0.0f, 0.0f});
    const Entity both = AddPart({0.0f, 0.0f, 0.0f});
    const Entity untagged = AddPart({0.0f, 0.0f, 0.0f});
    world.AddComponent(healthy, TagComponent{{"healthy"}});
    world.AddComponent(withered, TagComponent{{"withered"}});
    // Carries both tags and is counted once, as withered, which is why the totals below are one
    // healthy and two withered.
    world.AddComponent(both, TagComponent{{"healthy", "withered"}});
    // Tags are compared with their case, so this part adds to the plucked count and to neither of
    // the others.
    world.AddComponent(untagged, TagComponent{{"Healthy"}});
    for (int i = 0; i < 9; ++i) {
        flowers.Update(0.0f);
    }
    Testing::LogCapture log;
    const std::vector<Entity> parts = {healthy, withered, both, untagged};
    for (std::size_t broken = 1; broken <= parts.size(); ++broken) {
        for (const Entity part : parts) {
            if (!Tether(part).broken) {
                // Puts each unbroken part at 3.0, far past 1.2, so several tethers are due at the
                // same time. Still, one breaks per Update, in the order in which the parts were
                // made.
                Position(part) = {0.0f, 3.0f, 0.0f};
            }
        }
        flowers.Update(0.0f);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(Tether(parts[k]).broken, k < broken) << "update " << broken << " part " << k;
        }
        EXPECT_TRUE(Tether(parts[broken - 1]).breakReported);
        EXPECT_TRUE(Grab(parts[broken - 1]).detached);
        // The capture has been running since before the first break, so a count of 1 also rules
        // out a second report in a later update.
        EXPECT_EQ(log.Count("Tether broken for entity " + std::to_string(parts[broken - 1])), 1u);
    }
    // Reported for one frame only: the next update clears it.
    flowers.Update(0.0f);
    EXPECT_FALSE(Tether(untagged).breakReported);
    const auto& counts = *world.GetComponent<FlowerStemComponent>(stem);
    EXPECT_EQ(counts.pluckedCount, 4);
    EXPECT_EQ(counts.healthyCount, 1);
    EXPECT_EQ(counts.witheredCount, 2);
}

TEST_F(FlowerSystemTest, AVanishedAnchorBreaksSilentlyAndThePartFalls)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    // Sets the tether up while its stem still exists, so that what follows is the loss of an
    // anchor and not a tether that never had one.
    flowers.Update(0.0f);
    Testing::LogCapture log;
    world.DestroyEntity(stem);
    flowers.Update(0.0f);
    EXPECT_TRUE(Tether(part).broken);
    // Losing the anchor frees the part but is no pluck by the player: no report, no particles and
    // no log line.
    EXPECT_FALSE(Tether(part).breakReported);
    EXPECT_TRUE(flowers.GetParticles().empty());
    EXPECT_FALSE(log.Contains("Tether broken"));
    // The step of 0 above could not move the part. This one has time in it, so the part starts to
    // fall from y = 0.
    flowers.Update(0.1f);
    EXPECT_LT(Position(part).y, 0.0f);
}

TEST_F(FlowerSystemTest, ATimeStepOfZeroSkipsTheSpringButTracksAtTheFixedRate)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    flowers.Update(0.0f);
    Position(part) = {0.0f, 0.5f, 0.0f};
    flowers.Update(0.0f);
    EXPECT_EQ(Position(part), (Vector3{0.0f, 0.5f, 0.0f}));
    // Two updates with no time in them still count 1/60 s each, and the count starts with the
    // first one.
    EXPECT_FLOAT_EQ(Tether(part).timeSinceArmed, 2.0f / 60.0f);
    flowers.Update(1.0f / 60.0f);
    EXPECT_LT(Position(part).y, 0.5f) << "the spring pulls it back";
}

TEST_F(FlowerSystemTest, BadTetherSettingsKeepTheSimulationFinite)
{
    struct Row {
        const char* name;
        float maxDistance;
        float autoMass;
        float stretchedTension;
    };
    const Row rows[] = {
        {"no distance limit", 0.0f, 0.3f, 1.0f},
        {"negative distance limit", -1.0f, 0.3f, 1.0f},
        {"no mass", 1.2f, 0.0f, 0.25f},
        {"negative mass", 1.2f, -2.0f, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world.Clear();
        SetUp();
        const Entity part = AddPart({0.0f, 0.0f, 0.0f});
        Tether(part).maxDistance = row.maxDistance;
        Tether(part).autoMass = row.autoMass;
        flowers.Update(1.0f / 60.0f);
        // At rest the stretch is 0, and with a limit of 0 a plain division would be 0/0. The ratio
        // must come out as 0, not NaN.
        EXPECT_EQ(Tether(part).stretchRatio, 0.0f);
        Position(part) = {0.0f, 0.3f, 0.0f};
        flowers.Update(0.0f);
        // The tolerance leaves room for what the first update, which had a real time step, did to
        // the tether.
        EXPECT_NEAR(Tether(part).stretchRatio, row.stretchedTension, 0.05f);
        // An infinity or NaN from the spring would be carried from one step to the next, so ten
        // real steps are enough for it to show in position or velocity.
        for (int i = 0; i < 10; ++i) {
            flowers.Update(1.0f / 60.0f);
        }
        EXPECT_TRUE(std::isfinite(Position(part).y));
        EXPECT_TRUE(std::isfinite(Tether(part).endVelocity.y));
        flowers = FlowerSystem{};
    }
}

TEST_F(FlowerSystemTest, AFreedPartFallsLandsOnItsStemsGroundSplashesAndHides)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 9; ++i) {
        flowers.Update(0.0f);
    }
    // Far past the limit of 1.2 and already armed, so the next Update breaks the tether at once.
    Position(part) = {0.0f, 3.0f, 0.0f};
    flowers.Update(0.0f);
    ASSERT_TRUE(Tether(part).broken);
    ASSERT_EQ(flowers.GetParticles().size(), 19u) << "10 burst, 6 drips, 3 stub particles";
    // Puts the part 0.01 above the ground with no speed, so that a single step of falling carries
    // it through.
    Position(part) = {0.0f, -4.99f, 0.0f};
    Tether(part).endVelocity = {};
    flowers.Update(0.05f);
    ASSERT_EQ(flowers.GetImpactEvents().size(), 1u);
    // The part is set on its stem's groundLevel and not left where the fall took it.
    EXPECT_FLOAT_EQ(Position(part).y, -5.0f);
    EXPECT_FALSE(world.GetComponent<TransformComponent>(part)->visible);
    // The 19 particles of the break are still alive. Landing adds 19 more, of which 4 + 3 are what
    // one impact spawns elsewhere in these tests.
    EXPECT_EQ(flowers.GetParticles().size(), 19u + 12u + 4u + 3u);
    // Events last for one Update, and the part, already landed, must not produce a second one.
    flowers.Update(0.05f);
    EXPECT_TRUE(flowers.GetImpactEvents().empty()) << "a landed part is handled once";
}

TEST_F(FlowerSystemTest, ParticleListStopsAtThreeHundredAndCopesWithBadCounts)
{
    // Fifteen breaks of 19 make 285 and two impacts of 7 bring it to 299, which leaves room for
    // exactly one.
    for (int i = 0; i < 15; ++i) {
        flowers.SpawnBreakParticles({}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, nullptr);
    }
    flowers.SpawnImpactParticles({}, {1.0f, 1.0f, 1.0f});
    flowers.SpawnImpactParticles({}, {1.0f, 1.0f, 1.0f});
    ASSERT_EQ(flowers.GetParticles().size(), 299u);
    // The list is full after one more particle. The rest of this break is dropped, and no older
    // particle is removed to make room, so the last entry is the first of the new burst.
    flowers.SpawnBreakParticles({0.0f, 7.0f, 0.0f}, {}, {1.0f, 1.0f, 1.0f}, nullptr);
    ASSERT_EQ(flowers.GetParticles().size(), 300u);
    EXPECT_EQ(flowers.GetParticles().back().position, (Vector3{0.0f, 7.0f, 0.0f}));
    EXPECT_FLOAT_EQ(flowers.GetParticles().back().size, 0.035f) << "the first burst particle";

    // Has no World: the spawn functions work from their arguments alone, and a null config means
    // the default counts.
    FlowerSystem fresh;
    FlowerParticleConfigComponent config;
    config.breakBurstCount = -5;
    // Negative counts are taken as 0. The very large one would do the most harm if it were added
    // to the other counts before being limited.
    config.breakDripCount = -2000000000;
    config.splashCount = -1;
    fresh.SpawnBreakParticles({}, {}, {}, &config);
    EXPECT_EQ(fresh.GetParticles().size(), 3u) << "only the stub";
    fresh.SpawnLandingSplash({}, {}, &config);
    EXPECT_EQ(fresh.GetParticles().size(), 3u);
    // The limit holds inside the loop of a single call too: 3 particles are there already, so 297
    // of the million fit.
    config.breakBurstCount = 1000000;
    fresh.SpawnBreakParticles({}, {}, {}, &config);
    EXPECT_EQ(fresh.GetParticles().size(), 300u);
}

TEST_F(FlowerSystemTest, ParticlesBelowTheFloorGoWithoutMovingAndTheRestFallAndShrink)
{
    // The floor is half a unit under the first stem's ground (-5).
    flowers.SpawnImpactParticles({0.0f, -5.7f, 0.0f}, {1.0f, 0.0f, 0.0f});
    flowers.SpawnBreakParticles({0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, nullptr);
    ASSERT_EQ(flowers.GetParticles().size(), 26u);
    // A copy, because Update removes entries and would leave a reference pointing at another
    // particle. Index 7 is the first one behind the seven that go, so it is at index 0 afterwards.
    const FlowerParticle before = flowers.GetParticles()[7];
    flowers.Update(0.01f);
    ASSERT_EQ(flowers.GetParticles().size(), 19u);
    const FlowerParticle& after = flowers.GetParticles()[0];
    // One step takes 9.81 × 0.01 = 0.0981 off the upward speed.
    EXPECT_EQ(after.velocity.y, before.velocity.y - 9.81f * 0.01f) << "no config: gravity 9.81";
    EXPECT_LT(after.size, before.size);
    // Particles shrink as they age but keep a smallest size of 0.005.
    EXPECT_GE(after.size, 0.005f);
}

class JellyTest : public FlowerSystemTest {
protected:
    // The transform stays at the origin, so vertex positions and world positions are the same
    // numbers in these tests.
    Entity AddJelly(std::vector<Vector3> points)
    {
        const Entity jelly = world.CreateEntity();
        world.AddComponent(jelly, TransformComponent{});
        MeshComponent mesh;
        for (const Vector3& p : points) {
            Vertex vertex;
            vertex.position = p;
            mesh.vertices.push_back(vertex);
        }
        world.AddComponent(jelly, mesh);
        world.AddComponent(jelly, JellyMeshComponent{});
        return jelly;
    }
    JellyMeshComponent& Jelly(Entity e) { return *world.GetComponent<JellyMeshComponent>(e); }
    std::vector<Vertex>& Vertices(Entity e) { return world.GetComponent<MeshComponent>(e)->vertices; }
};

TEST_F(JellyTest, AtRestNothingIsUploadedAndAPullDeformsTowardsTheTarget)
{
    const Entity jelly = AddJelly({{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}});
    // The first of these updates stores the vertices as the rest shape. The others must find
    // nothing to move, so meshDirty stays false and the mesh is not sent again.
    for (int i = 0; i < 5; ++i) {
        flowers.Update(1.0f / 60.0f);
    }
    EXPECT_TRUE(Jelly(jelly).initialized);
    EXPECT_FALSE(Jelly(jelly).meshDirty);

    world.AddComponent(jelly, GrabbableComponent{});
    // Set on the component by hand, so the pull does not depend on the cursor, the camera or a
    // press.
    Grab(jelly).isGrabbed = true;
    Grab(jelly).grabTarget = {0.005f, 0.0f, 0.0f};
    flowers.Update(1.0f / 60.0f);
    EXPECT_FALSE(Jelly(jelly).meshDirty) << "a pull shorter than 0.01 leaves the targets at rest";

    Grab(jelly).grabTarget = {2.0f, 0.0f, 0.0f};
    flowers.Update(1.0f / 60.0f);
    EXPECT_TRUE(Jelly(jelly).meshDirty);
    // This vertex started at x = 0.5, on the side the target pulls towards.
    EXPECT_GT(Vertices(jelly)[1].position.x, 0.5f);
}

TEST_F(JellyTest, TheStretchLimitTakesTheOutwardSpeedAndKeepsTheSideways)
{
    const Entity jelly = AddJelly({{0.0f, 0.0f, 0.0f}});
    // Stores the origin as the rest position and creates the velocity array, which the lines below
    // index.
    flowers.Update(0.0f);
    // With no spring and no damping, nothing but the stretch limit can change the velocity.
    Jelly(jelly).springStiffness = 0.0f;
    Jelly(jelly).damping = 0.0f;
    Vertices(jelly)[0].position = {0.29f, 0.0f, 0.0f};
    // In 0.1 s this would carry the vertex from 0.29 to (0.89, 0.3, 0), about 0.94 from rest. The
    // limit brings it back to 0.3 along the same line.
    Jelly(jelly).vertexVelocities[0] = {6.0f, 3.0f, 0.0f};
    flowers.Update(0.1f);
    const Vector3 x = Vertices(jelly)[0].position;
    const Vector3 v = Jelly(jelly).vertexVelocities[0];
    EXPECT_NEAR(x.Length(), 0.3f, 1e-5f);
    // Taken from the resulting position, so the test does not need to know where the step ended
    // before the limit was applied.
    const Vector3 n = x / x.Length();
    EXPECT_NEAR(v.Dot(n), 0.0f, 1e-5f);
    const Vector3 before{6.0f, 3.0f, 0.0f};
    // The start velocity without its outward part. With n at about (0.948, 0.319), that is roughly
    // (-0.30, 0.88, 0).
    const Vector3 sideways = before - n * before.Dot(n);
    EXPECT_NEAR((v - sideways).Length(), 0.0f, 1e-4f);
}

TEST_F(JellyTest, ResizedBrokenOrBadMeshesAreLeftAloneOrReset)
{
    const Entity resized = AddJelly({{0.0f, 0.0f, 0.0f}});
    const Entity torn = AddJelly({{0.0f, 0.0f, 0.0f}});
    const Entity bad = AddJelly({{0.0f, 0.0f, 0.0f}});
    world.AddComponent(torn, TetherComponent{});
    // Broken before the first Update, so this jelly is never set up, whereas the other two get
    // their rest shape there.
    Tether(torn).broken = true;
    flowers.Update(0.0f);
    // Two vertices now face one stored rest position. The mesh is left as it is, because indexing
    // the stored arrays by vertex would run past their end.
    Vertices(resized).push_back(Vertex{});
    Vertices(resized)[0].position = {0.2f, 0.0f, 0.0f};
    Vertices(torn)[0].position = {0.2f, 0.0f, 0.0f};
    Vertices(bad)[0].position = {NAN, 0.0f, 0.0f};
    flowers.Update(1.0f / 60.0f);
    EXPECT_EQ(Vertices(resized)[0].position.x, 0.2f);
    EXPECT_EQ(Vertices(torn)[0].position.x, 0.2f);
    EXPECT_FALSE(Jelly(torn).initialized);
    // A position that is not finite cannot be eased back by a spring, so the vertex returns to
    // rest. The mesh is marked dirty so that the repaired shape gets uploaded.
    EXPECT_EQ(Vertices(bad)[0].position, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Jelly(bad).meshDirty);
}

TEST_F(FlowerSystemTest, ScoreTextsShowTheTallyInEveryTaggedText)
{
    Entity parts[5];
    for (Entity& part : parts) {
        part = AddPart({0.0f, 0.0f, 0.0f});
    }
    // Two parts are tagged and three are not, yet the text counts all five as the total.
    world.AddComponent(parts[0], TagComponent{{"healthy"}});
    world.AddComponent(parts[1], TagComponent{{"withered"}});
    const Entity display = world.CreateEntity();
    // Carries a second tag, so the system has to search the list and not just look at the first
    // entry.
    world.AddComponent(display, TagComponent{{"hud", "score_display"}});
    world.AddComponent(display, TextComponent{});
    // Cleared so that the true found later must come from the system writing a new text.
    world.GetComponent<TextComponent>(display)->dirty = false;
    const Entity untagged = world.CreateEntity();
    world.AddComponent(untagged, TextComponent{});
    world.GetComponent<TextComponent>(untagged)->text = "keep";
    for (int i = 0; i < 9; ++i) {
        flowers.Update(0.0f);
    }
    EXPECT_EQ(world.GetComponent<TextComponent>(display)->text, "Plucked: 0/5 | Score: 0");
    // One part at a time, as a single tether breaks per Update.
    for (int i = 0; i < 2; ++i) {
        Position(parts[i]) = {0.0f, 3.0f, 0.0f};
        flowers.Update(0.0f);
    }
    EXPECT_EQ(world.GetComponent<TextComponent>(display)->text, "Plucked: 2/5 | Score: 5");
    EXPECT_TRUE(world.GetComponent<TextComponent>(display)->dirty);
    EXPECT_EQ(world.GetComponent<TextComponent>(untagged)->text, "keep");

    auto& counts = *world.GetComponent<FlowerStemComponent>(stem);
    // Switches the display to the other layout, which shows the stem's own score as a whole
    // number, 12.4 as 12, in place of the one worked out from the plucked parts.
    counts.hasScore = true;
    counts.score = 12.4f;
    flowers.Update(0.0f);
    EXPECT_EQ(world.GetComponent<TextComponent>(display)->text, "Score: 12 | Healthy: 1 | Withered: 1 | Plucked: 2");
}

TEST_F(FlowerSystemTest, AReplacedWorldIsSetUpAgainWithoutTheOldGrab)
{
    const Entity part = AddPart({0.0f, 0.0f, 0.0f});
    Poll(kCentre, true);
    flowers.Update(0.0f);
    ASSERT_EQ(flowers.GetGrabbedEntity(), part);
    // Gives the particle list something to lose, so that finding it empty afterwards means
    // something.
    flowers.SpawnImpactParticles({}, {});

    world.Clear();
    SetUp();
    // Made in the same order as before, so it can have the id of the part that was held. A grab
    // remembered by id would then pass to it.
    const Entity next = AddPart({0.0f, 0.0f, 0.0f});
    Grab(next).grabRadius = 0.0f; // not pickable: the old grab must not carry over
    // Called after the World was refilled. It also drops the camera that SetUp had just handed
    // over, which is why the camera has to be set again before the next Update.
    flowers.OnWorldReplaced();
    EXPECT_EQ(flowers.GetCameraEntity(), kNullEntity);
    EXPECT_EQ(flowers.GetGrabbedEntity(), kNullEntity);
    EXPECT_TRUE(flowers.GetParticles().empty());
    flowers.SetCameraEntity(camera);
    flowers.Update(0.0f);
    EXPECT_TRUE(Tether(next).initialised) << "the new World's tethers are set up";
    EXPECT_FALSE(Grab(next).isGrabbed);
    EXPECT_EQ(flowers.GetGrabbedEntity(), kNullEntity);
}

} // namespace
