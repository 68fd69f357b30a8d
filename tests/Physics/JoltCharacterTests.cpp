/*
 * Drives character controllers through the physics back-end and checks where they end up and what
 * they report about the ground. Scenery is set up and stepped once first, so that its bodies exist
 * before a controller moves against them. Walk then moves the character alone, without stepping
 * the world.
 */
#include "PhysicsTestWorld.h"

namespace Orvek::Physics::Test {
namespace {

constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.8f;
// The capsule's lowest point lies its height below the character's position.
constexpr float kStandingY = kHeight + 0.02f;

class JoltCharacterTest : public PhysicsTestWorld {
protected:
    // Returns the result of the last move, so zero frames give a default one. The expected
    // distances imply a step of about 1/60 s: 60 frames at 2 m/s cover 2 m.
    CharacterMoveResult Walk(Entity e, const Vector3& velocity, int frames)
    {
        CharacterMoveResult result;
        for (int i = 0; i < frames; ++i) {
            result = backend->MoveCharacter(e, velocity, kStep);
        }
        return result;
    }
};

TEST_F(JoltCharacterTest, WalksOnTheGround)
{
    Ground();
    Steps(1);
    const Entity player = world.CreateEntity();
    backend->CreateCharacterController(player, kRadius, kHeight, {0.0f, kStandingY + 0.05f, 0.0f});
    ASSERT_TRUE(backend->HasCharacterController(player));
    const CharacterMoveResult result = Walk(player, {2.0f, -1.0f, 0.0f}, 60);
    EXPECT_EQ(result.groundState, 0);
    EXPECT_NEAR(result.position.x, 2.0f, 0.1f);
    EXPECT_NEAR(result.position.y, kStandingY, 0.05f);
    EXPECT_NEAR(result.groundNormal.y, 1.0f, 1e-3f);
}

TEST_F(JoltCharacterTest, ClimbsAStep)
{
    Ground();
    StaticBox({6.0f, 0.15f, 0.0f}, {6.0f, 0.3f, 6.0f}); // a 0.3 m step from x = 3 on
    Steps(1);
    const Entity player = world.CreateEntity();
    backend->CreateCharacterController(player, kRadius, kHeight, {0.0f, kStandingY, 0.0f});
    const CharacterMoveResult result = Walk(player, {2.0f, -1.0f, 0.0f}, 150);
    EXPECT_GT(result.position.x, 4.0f);
    EXPECT_NEAR(result.position.y, kStandingY + 0.3f, 0.06f);
    EXPECT_EQ(result.groundState, 0);
}

TEST_F(JoltCharacterTest, IgnoresItsOwnEntitysCollider)
{
    Ground();
    // The box spans x from -0.5 to 0.5 and y from 0 to 2, so the character starts inside it. If
    // its own collider blocked it, it could not cover 2 * 30 / 60 = 1 m.
    const Entity player = StaticBox({0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f});
    Steps(1);
    backend->CreateCharacterController(player, kRadius, kHeight, {0.0f, kStandingY, 0.0f});
    const CharacterMoveResult result = Walk(player, {2.0f, -1.0f, 0.0f}, 30);
    EXPECT_NEAR(result.position.x, 1.0f, 0.1f);
    EXPECT_NEAR(result.position.y, kStandingY, 0.05f);
}

TEST_F(JoltCharacterTest, ControllersAreKeptPerEntity)
{
    const Entity a = world.CreateEntity();
    const Entity b = world.CreateEntity();
    backend->CreateCharacterController(a, kRadius, kHeight, {});
    // A second create for the same entity replaces the first controller, hence x = 5 below.
    backend->CreateCharacterController(a, kRadius, kHeight, {5.0f, 0.0f, 0.0f});
    backend->CreateCharacterController(b, 0.5f, 0.2f, {});
    EXPECT_NEAR(backend->MoveCharacter(a, {}, kStep).position.x, 5.0f, 1e-3f);

    // Moving an entity that has no controller must still give a usable result: state 2 and an
    // upward normal.
    const CharacterMoveResult none = backend->MoveCharacter(a + 100, {1.0f, 0.0f, 0.0f}, kStep);
    EXPECT_EQ(none.groundState, 2);
    EXPECT_EQ(none.groundNormal, (Vector3{0.0f, 1.0f, 0.0f}));

    backend->RemoveCharacterController(a);
    EXPECT_FALSE(backend->HasCharacterController(a));
    EXPECT_TRUE(backend->HasCharacterController(b));
    backend->RemoveAllCharacterControllers();
    EXPECT_FALSE(backend->HasCharacterController(b));
}

} // namespace
} // namespace Orvek::Physics::Test
