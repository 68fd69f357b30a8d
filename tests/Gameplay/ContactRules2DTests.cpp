/*
 * Tests the 2D contact rules that Loop::Wire2DCollisionCallbacks installs on a physics back-end:
 * contacts raise events on a sink, and enters also deal damage and collect pickups. The table test
 * hands contacts straight to the callbacks stored in CallbackHolder, so no physics runs there,
 * while the two landing tests drop bodies on a real Box2DBackend and let Step reach the rules.
 * RecordingSink2D turns the events into comparable strings; health, pickup state and a
 * PendingDestroyList show the other effects. Wiring has to come before a contact is fed or a step
 * is run, because the rules act inside the callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Gameplay/CollisionEventSink.h"
#include "Gameplay/GameplayLoop.h"
#include "Physics/Box2DBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Support/LogCapture.h"

namespace Orvek::Gameplay {
namespace {

using ECS::Entity;
using Physics::Contact2D;
using Physics::Contact2DCallback;
namespace Loop = GameplayLoop;

/// The calls the contact rules made, as "kind self other dt".
class RecordingSink2D final : public CollisionEventSink {
public:
    void OnCollisionEnter(Entity self, Entity other, float dt) override { Note("enter", self, other, dt); }
    void OnCollisionExit(Entity self, Entity other, float dt) override { Note("exit", self, other, dt); }
    void OnTriggerEnter(Entity self, Entity other, float dt) override { Note("trigger enter", self, other, dt); }
    void OnTriggerExit(Entity self, Entity other, float dt) override { Note("trigger exit", self, other, dt); }
    // Kept in arrival order, so a test can check which side of a contact was told first.
    std::vector<std::string> calls;

private:
    void Note(const char* kind, Entity self, Entity other, float dt)
    {
        // std::to_string prints a float with six decimals, so a dt of 0 ends the text as
        // "0.000000"; expected strings have to be built the same way.
        calls.push_back(std::string(kind) + " " + std::to_string(self) + " " + std::to_string(other) + " " +
                        std::to_string(dt));
    }
};

/// A 2D back-end that only keeps the callbacks it is given, so a test can feed them contacts.
class CallbackHolder final : public Physics::IPhysicsBackend2D {
public:
    // Nothing here simulates: stepping is empty and the queries find nothing, so a contact reaches
    // the rules only when a test calls a stored callback.
    void Initialize(ECS::World*) override {}
    void Step(float) override {}
    void Shutdown() override {}
    void SyncBodies() override {}
    void SetGravity(const Math::Vector2&) override {}
    Math::Vector2 GetGravity() const override { return {}; }
    void SetIterations(uint32_t) override {}
    void ReservedSlot8() override {}
    bool Raycast(const Math::Vector2&, const Math::Vector2&, float, Physics::RaycastHit2D&, uint32_t) override
    {
        return false;
    }
    std::vector<Physics::RaycastHit2D> RaycastAll(const Math::Vector2&, const Math::Vector2&, float, uint32_t) override
    {
        return {};
    }
    bool OverlapCircle(const Math::Vector2&, float, std::vector<Entity>&, uint32_t) override { return false; }
    bool OverlapBox(const Math::Vector2&, const Math::Vector2&, std::vector<Entity>&, uint32_t) override
    {
        return false;
    }
    // A later call replaces the earlier callback. The members start out empty, which is how a test
    // can tell whether the wiring installed them.
    void SetCollisionEnterCallback(Contact2DCallback callback) override { collisionEnter = std::move(callback); }
    void SetCollisionExitCallback(Contact2DCallback callback) override { collisionExit = std::move(callback); }
    void SetTriggerEnterCallback(Contact2DCallback callback) override { triggerEnter = std::move(callback); }
    void SetTriggerExitCallback(Contact2DCallback callback) override { triggerExit = std::move(callback); }
    void SetBulletMode(bool) override {}
    bool GetBodyVelocity(Entity, Math::Vector3&) override { return false; }
    void SetBodyState(Entity, const Math::Vector3&, const Math::Vector3&) override {}
    const char* GetName() const override { return "holder"; }

    Contact2DCallback collisionEnter;
    Contact2DCallback collisionExit;
    Contact2DCallback triggerEnter;
    Contact2DCallback triggerExit;
};

// The values double as indexes into the callback array of the table test, so both must keep the
// same order: TriggerEnter is 2 and picks &backend.triggerEnter.
enum class Kind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };

// The rows fill this struct by position, so inserting or moving a member means changing each row;
// the three neighbouring bools would swap without a compile error.
struct CallbackCase {
    const char* name;
    Kind kind;
    bool hazardIsA = true; ///< the damage source (and pickup) is entity A of the contact, else B
    // False wires a null World: the events are still expected, but health and pickup must stay as
    // they were.
    bool withWorld = true;
    bool withSink = true;
    // Null in the row without a sink, where the check becomes that nothing was recorded.
    const char* wantEvent; ///< the sink's kind, both ways
    bool wantHit;
    bool wantPickedUp;
};

// Each row gets a fresh world, back-end and sink, so damage or a collected pickup cannot carry
// over into the next row.
TEST(ContactRules2DTest, EachCallbackRaisesItsEventsAndOnlyEntersHurtOrCollect)
{
    const CallbackCase cases[] = {
        {"collision enter hurts and collects", Kind::CollisionEnter, true, true, true, "enter", true, true},
        {"either side may be the source", Kind::CollisionEnter, false, true, true, "enter", true, true},
        {"collision exit only tells", Kind::CollisionExit, true, true, true, "exit", false, false},
        {"trigger enter hurts and collects", Kind::TriggerEnter, true, true, true, "trigger enter", true, true},
        {"trigger enter from the other side", Kind::TriggerEnter, false, true, true, "trigger enter", true, true},
        {"trigger exit only tells", Kind::TriggerExit, true, true, true, "trigger exit", false, false},
        {"no World: events only", Kind::CollisionEnter, true, false, true, "enter", false, false},
        {"no sink: the rules still apply", Kind::TriggerEnter, true, true, false, nullptr, true, true},
    };
    for (const CallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        // A player with 20 of 30 health; the other entity is a spike that is also a healing pickup of 5.
        const Entity player = world.CreateEntity();
        ECS::HealthComponent health;
        health.maxHealth = 30.0f;
        health.currentHealth = 20.0f;
        world.AddComponent(player, health);
        // The controller is what marks this entity as a player; without one it would not collect
        // the pickup.
        world.AddComponent(player, ECS::TopDown2DController{});
        const Entity spike = world.CreateEntity();
        ECS::DamageComponent damage;
        damage.damage = 8.0f;
        damage.destroyOnHit = false; // only the pickup queues it
        world.AddComponent(spike, damage);
        ECS::PickupComponent pickup;
        // Type 0 adds its value to the collector's health, which the sum at the end of the loop
        // relies on.
        pickup.type = 0;
        pickup.value = 5.0f;
        world.AddComponent(spike, pickup);

        CallbackHolder backend;
        RecordingSink2D sink;
        PendingDestroyList pending;
        // The rules fill pending and call the sink later, when a callback runs, so both must still
        // be alive at that point.
        Loop::Wire2DCollisionCallbacks(&backend, c.withWorld ? &world : nullptr, c.withSink ? &sink : nullptr, pending);
        // The same pair in either order: with hazardIsA false the player is entity A, and the
        // spike must still hurt it and be collected.
        const Contact2D contact = c.hazardIsA ? Contact2D{spike, player, {}, {}} : Contact2D{player, spike, {}, {}};
        const Contact2DCallback* callback[] = {&backend.collisionEnter, &backend.collisionExit, &backend.triggerEnter,
                                               &backend.triggerExit};
        for (const Contact2DCallback* installed : callback) {
            // ASSERT ends the test here, so an empty callback is never called below.
            ASSERT_TRUE(*installed) << "all four are installed";
        }
        (*callback[static_cast<int>(c.kind)])(contact);

        if (c.wantEvent != nullptr) {
            const std::string a = std::to_string(contact.entityA);
            const std::string b = std::to_string(contact.entityB);
            // 2D events are expected to carry a dt of 0, whereas the 3D rules are handed a step
            // time by their caller.
            const std::string zero = std::to_string(0.0f);
            // Entity A is told first, then B with the roles swapped. The vectors compare in order,
            // so the right two calls in the wrong order fail too.
            const std::vector<std::string> want = {std::string(c.wantEvent) + " " + a + " " + b + " " + zero,
                                                   std::string(c.wantEvent) + " " + b + " " + a + " " + zero};
            EXPECT_EQ(sink.calls, want);
        } else {
            EXPECT_TRUE(sink.calls.empty());
        }
        // The hit comes before the pickup: 20 - 8 + 5.
        const float want = 20.0f - (c.wantHit ? 8.0f : 0.0f) + (c.wantPickedUp ? 5.0f : 0.0f);
        // Hit and pickup together give 17, neither gives 20. The running values stay between 0 and
        // the maximum of 30, so no limit can mask a step that did not happen.
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::HealthComponent>(player)->currentHealth, want);
        EXPECT_EQ(world.GetComponent<ECS::PickupComponent>(spike)->isCollected, c.wantPickedUp);
        // The damage source is not destroyed on hit, so the single entry has to come from the
        // pickup, and a count of 2 would mean it was queued twice.
        EXPECT_EQ(std::count(pending.begin(), pending.end(), spike), c.wantPickedUp ? 1 : 0)
            << "a pickup that does not respawn is queued for destruction";
    }
}

TEST(ContactRules2DTest, ANullBackEndIsLeftAlone)
{
    ECS::World world;
    PendingDestroyList pending;
    Loop::Wire2DCollisionCallbacks(nullptr, &world, nullptr, pending);
    EXPECT_TRUE(pending.empty());
}

/// An enemy crate (100 health) dropped onto a static spike box (150 damage) on real Box2D, with the rules
/// wired onto the back-end: the landing itself deals the damage, inside the step.
TEST(ContactRules2DTest, ACrateLandingOnSpikesOnBox2DTakesTheHitInsideTheStep)
{
    ECS::World world;
    Physics::Box2DBackend backend;
    backend.Initialize(&world);

    // Both bodies share x = 0, so the dynamic one falls straight down onto the static one.
    const auto place = [&world](float y, bool isStatic) {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {0.0f, y, 0.0f};
        world.AddComponent(e, transform);
        Physics::Body2DComponent body;
        body.isStatic = isStatic;
        body.restitution = 0.0f; // no bounce, so one landing
        world.AddComponent(e, body);
        return e;
    };
    const Entity spikes = place(0.0f, true);
    ECS::DamageComponent damage;
    damage.damage = 150.0f;
    world.AddComponent(spikes, damage);
    const Entity crate = place(3.0f, false);
    ECS::HealthComponent health;
    health.maxHealth = 100.0f;
    health.currentHealth = 100.0f;
    world.AddComponent(crate, health);

    RecordingSink2D sink;
    PendingDestroyList pending;
    Loop::Wire2DCollisionCallbacks(&backend, &world, &sink, pending);
    // Capturing has to start before the loop, because the damage line is logged while Step runs.
    Testing::LogCapture log;
    // Gives up after 180 steps, 3 seconds of simulated time, and otherwise stops right after the
    // step that lands, so the checks see the state that step left.
    for (int step = 0; step < 180 && sink.calls.empty(); ++step) {
        backend.Step(1.0f / 60.0f);
    }

    ASSERT_EQ(sink.calls.size(), 2u) << "one landing, told to both sides";
    // Searching backwards from position 0 can match only at the very start, so "trigger enter"
    // would fail: a solid landing must use the collision callback.
    EXPECT_EQ(sink.calls[0].rfind("enter ", 0), 0u);
    const auto* hurt = world.GetComponent<ECS::HealthComponent>(crate);
    // 100 - 150 is -50: the stored health stops at 0, while the log line keeps the raw -50.0.
    EXPECT_FLOAT_EQ(hurt->currentHealth, 0.0f);
    EXPECT_TRUE(hurt->isDead);
    EXPECT_TRUE(log.Contains("DAMAGE: entity " + std::to_string(spikes) + " dealt 150.0 to entity " +
                             std::to_string(crate) + " (hp: -50.0/100.0)"));

    // Resting there hurts no more: a dead crate takes nothing, and contacts that stay do not enter again.
    for (int step = 0; step < 30; ++step) {
        backend.Step(1.0f / 60.0f);
    }
    // Half a second later the count is unchanged, which rules out an exit as well as a second
    // enter.
    EXPECT_EQ(sink.calls.size(), 2u);
}

/// A player falling through a sensor pickup on real Box2D collects it once, through the trigger callback.
TEST(ContactRules2DTest, APlayerFallingThroughASensorPickupOnBox2DCollectsItOnce)
{
    ECS::World world;
    Physics::Box2DBackend backend;
    backend.Initialize(&world);

    const Entity gem = world.CreateEntity();
    ECS::TransformComponent at;
    world.AddComponent(gem, at);
    Physics::Body2DComponent sensor;
    sensor.isStatic = true;
    // A sensor reports overlap without blocking, so the player passes through and the contact
    // arrives at the trigger callbacks.
    sensor.isSensor = true;
    world.AddComponent(gem, sensor);
    ECS::PickupComponent pickup;
    pickup.type = 0;
    pickup.value = 5.0f;
    world.AddComponent(gem, pickup);

    const Entity player = world.CreateEntity();
    at.position = {0.0f, 2.0f, 0.0f};
    world.AddComponent(player, at);
    world.AddComponent(player, Physics::Body2DComponent{});
    world.AddComponent(player, ECS::TopDown2DController{});
    ECS::HealthComponent health;
    health.maxHealth = 30.0f;
    health.currentHealth = 20.0f;
    world.AddComponent(player, health);

    RecordingSink2D sink;
    PendingDestroyList pending;
    Loop::Wire2DCollisionCallbacks(&backend, &world, &sink, pending);
    // Runs all 120 steps, 2 seconds, instead of stopping at the first event, so a second
    // collection would show up in the checks.
    for (int step = 0; step < 120; ++step) {
        backend.Step(1.0f / 60.0f);
    }

    // Exits land in the same list once the player has left the sensor, so the enters are counted
    // by prefix.
    const auto entered = std::count_if(sink.calls.begin(), sink.calls.end(),
                                       [](const std::string& call) { return call.rfind("trigger enter ", 0) == 0; });
    EXPECT_EQ(entered, 2) << "one sensor begin, both ways";
    EXPECT_TRUE(world.GetComponent<ECS::PickupComponent>(gem)->isCollected);
    // 20 + 5 once. A second collection would give 30, which the maximum allows, so the limit
    // cannot hide it.
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::HealthComponent>(player)->currentHealth, 25.0f);
    // Comparing whole lists also proves that the gem is queued just once and that nothing else is.
    EXPECT_EQ(pending, PendingDestroyList{gem});
}

} // namespace
} // namespace Orvek::Gameplay
