/*
 * Drives the rewind system frame by frame, with scripted keys and a chosen time step, and checks
 * what it records and restores. A test moves entities by writing their transforms, calls Frame to
 * poll the keys and update the system, then reads the recording components and the transforms.
 * Entity recordings hold a ring of frames for one entity; scene recordings hold a ring of
 * snapshots of the others and share a memory budget. The fixture's world, input and system are
 * common to nearly all tests, and the last test adds a real physics backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/RecordRewindSystem.h"
#include "Physics/JoltBackend.h"
#include "Platform/Input.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedInputDevice.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Gameplay::RecordRewindSystem;
using Testing::LogCapture;

constexpr float kDt = 1.0f / 60.0f;
// These match the default keys of the two components, as no test sets them: kR rewinds entity
// recordings and kT scene recordings.
constexpr int kR = 82;
constexpr int kT = 84;

/// A World with the system, scripted keys, and a clock that moves entities between updates.
class RewindFixture : public ::testing::Test {
protected:
    void SetUp() override { rewind.SetWorld(&world); }

    Entity Mover(float x = 0.0f)
    {
        const Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position.x = x;
        world.AddComponent(entity, transform);
        return entity;
    }

    // The entity must have a transform, since the pointer is dereferenced without a check.
    ECS::TransformComponent& Transform(Entity entity) { return *world.GetComponent<ECS::TransformComponent>(entity); }

    /// One frame: keys polled, then the update.
    void Frame(bool held, int key, float dt = kDt)
    {
        // A key stays down until a later Frame releases that same key. The casts to void give both
        // branches one type, which the conditional operator needs.
        held ? (void)input.device.keys.insert(key) : (void)input.device.keys.erase(key);
        // The poll comes first so that the update sees this frame's key state and not the last
        // one's.
        Input::Update();
        rewind.Update(dt);
    }

    // Members are destroyed in reverse order, so the system goes before the world it points to,
    // and the scripted input goes last.
    Testing::ScopedScriptedInput input;
    ECS::World world;
    RecordRewindSystem rewind;
};

TEST(RecordRewindCapacityTest, RingsAreSizedFromTheSettingsAndCapped)
{
    // Five seconds at 0.05 make 100 intervals and 102 slots; ten seconds at 1/15 make 150
    // intervals and 151 slots. A ring has more slots than intervals because both ends of the time
    // span need a frame.
    EXPECT_EQ(RecordRewindSystem::RequiredCapacity(5.0f, 0.05f, RecordRewindSystem::kMaxFrames), 102u);
    EXPECT_EQ(RecordRewindSystem::RequiredCapacity(10.0f, 1.0f / 15.0f, RecordRewindSystem::kMaxSnapshots), 151u);
    // Even a duration of zero gets two slots.
    EXPECT_EQ(RecordRewindSystem::RequiredCapacity(0.0f, 0.05f, RecordRewindSystem::kMaxFrames), 2u);
    EXPECT_EQ(RecordRewindSystem::RequiredCapacity(1e9f, 0.001f, RecordRewindSystem::kMaxFrames), 100000u);
    // The quotient of 1e60 does not fit a float, and the result still has to be the cap.
    // Converting such a value to an integer before limiting it would be undefined.
    EXPECT_EQ(RecordRewindSystem::RequiredCapacity(1e30f, 1e-30f, RecordRewindSystem::kMaxSnapshots), 10000u);
}

TEST_F(RewindFixture, AnEntityPlaysItsRecordingBackWhileItsKeyIsHeld)
{
    const Entity entity = Mover();
    world.AddComponent(entity, ECS::RecordRewindComponent{});
    for (int frame = 1; frame <= 120; ++frame) { // two seconds at one unit a second
        Transform(entity).position.x = frame * kDt;
        Frame(false, kR);
    }
    const auto* record = world.GetComponent<ECS::RecordRewindComponent>(entity);
    EXPECT_EQ(record->frames.size(), 102u);
    // Two seconds at one frame per 0.05 s give about 40 frames. The tolerance covers rounding in
    // the summed time steps, as three steps of 1/60 only just reach the interval.
    EXPECT_NEAR(record->frameCount, 40u, 2u);

    // Half a second held at speed 2 plays one second back, between recorded frames.
    for (int frame = 0; frame < 30; ++frame) {
        Frame(true, kR);
        EXPECT_TRUE(rewind.IsAnyRewinding());
    }
    // The entity stood at 2.0 and went back one second at one unit a second, which leaves 1.0.
    // About 20 of the 40 frames are used up on the way.
    EXPECT_NEAR(Transform(entity).position.x, 1.0f, 0.06f);
    EXPECT_TRUE(record->isRewinding);
    EXPECT_LE(record->frameCount, 21u);

    Frame(false, kR);
    EXPECT_FALSE(record->isRewinding);
    // The timer still holds the full cooldown, as the update that ends the rewind does not yet
    // count it down.
    EXPECT_FLOAT_EQ(record->cooldownTimer, 3.0f);
    // Within the cooldown the key records instead.
    const uint32_t frames = record->frameCount;
    // Six updates last 0.1 s, two recording intervals, which is far less than the cooldown of 3 s
    // but enough for a new frame.
    for (int frame = 0; frame < 6; ++frame) {
        Frame(true, kR);
    }
    EXPECT_FALSE(record->isRewinding);
    EXPECT_GT(record->frameCount, frames);
}

TEST_F(RewindFixture, PassingTheOldestFrameEndsTheRewind)
{
    const Entity entity = Mover();
    world.AddComponent(entity, ECS::RecordRewindComponent{});
    for (int frame = 1; frame <= 15; ++frame) {
        Transform(entity).position.x = 10.0f + frame;
        // The time step equals the recording interval, so each update records one frame and 15
        // updates give exactly 15.
        Frame(false, kR, 0.05f);
    }
    const auto* record = world.GetComponent<ECS::RecordRewindComponent>(entity);
    ASSERT_EQ(record->frameCount, 15u);
    // Slot 0 holds the oldest frame only because 15 frames have not yet wrapped the ring of 102.
    const float oldest = record->frames[0].position.x;
    // A position far from all the recorded ones, so that the final check can only pass if the
    // oldest frame was really applied.
    Transform(entity).position.x = 500.0f;
    int rewinding = 0;
    // The test for zero lets the first update run, before which nothing is rewinding. The
    // recording spans 14 intervals, 0.7 s, which speed 2 plays in about 21 updates, so the bound
    // of 60 only stops a rewind that never ends.
    for (; rewinding < 60 && (rewinding == 0 || record->isRewinding); ++rewinding) {
        Frame(true, kR);
    }
    EXPECT_EQ(record->frameCount, 0u);
    EXPECT_FALSE(record->isRewinding) << "the update after the last frame ends it though the key is held";
    EXPECT_FLOAT_EQ(record->cooldownTimer, 3.0f);
    EXPECT_FLOAT_EQ(Transform(entity).position.x, oldest);
}

TEST_F(RewindFixture, RestoringNeverKillsAndRevivesWithHealth)
{
    const Entity entity = Mover();
    ECS::RecordRewindComponent settings;
    settings.channels = Gameplay::RewindChannelHealth | Gameplay::RewindChannelTransform;
    world.AddComponent(entity, settings);
    ECS::HealthComponent health;
    health.currentHealth = 40.0f;
    world.AddComponent(entity, health);
    // Twelve updates last 0.2 s, enough for several frames with the entity alive at health 40.
    for (int frame = 0; frame < 12; ++frame) {
        Frame(false, kR);
    }
    auto* live = world.GetComponent<ECS::HealthComponent>(entity);
    // Killed by hand after the recording, so the ring holds mostly living frames for the rewind to
    // restore.
    live->currentHealth = 0.0f;
    live->isDead = true;
    for (int frame = 0; frame < 3; ++frame) {
        Frame(true, kR);
    }
    EXPECT_FALSE(live->isDead);
    EXPECT_GT(live->currentHealth, 0.0f);

    // A frame that recorded a dead entity does not kill a living one.
    Gameplay::RewindFrame dead;
    dead.channels = Gameplay::RewindChannelHealth;
    dead.isDead = true;
    // Both ways of applying a frame are called directly, without a recording. In the second, both
    // ends of the interpolation are dead, so no living frame could explain the result.
    rewind.ApplyFrame(entity, dead);
    rewind.ApplyInterpolatedFrame(entity, dead, dead, 0.5f);
    EXPECT_FALSE(live->isDead);
}

TEST_F(RewindFixture, SettingsThatCannotRecordAreRefusedOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        // Zero, negative, NaN and infinite values, each placed in one field while the other two
        // stay valid. Each case goes into both an entity recording and a scene recording.
        float maxDuration, recordInterval, rewindSpeed;
    } cases[] = {{5.0f, 0.0f, 2.0f},   {5.0f, -1.0f, 2.0f}, {nan, 0.05f, 2.0f},
                 {-1.0f, 0.05f, 2.0f}, {5.0f, 0.05f, inf},  {5.0f, nan, 2.0f}};
    LogCapture log;
    for (const auto& c : cases) {
        const Entity entity = Mover();
        ECS::RecordRewindComponent record;
        record.maxDuration = c.maxDuration;
        record.recordInterval = c.recordInterval;
        record.rewindSpeed = c.rewindSpeed;
        world.AddComponent(entity, record);
        ECS::SceneRewindComponent scene;
        scene.maxDuration = c.maxDuration;
        scene.recordInterval = c.recordInterval;
        scene.rewindSpeed = c.rewindSpeed;
        world.AddComponent(entity, scene);
    }
    const Entity wrongKey = Mover();
    ECS::RecordRewindComponent outOfRange;
    // An unusable key is a milder case than unusable timing: the entity still records and only its
    // rewind never starts, though key 600 is held throughout.
    outOfRange.rewindKey = 600;
    world.AddComponent(wrongKey, outOfRange);
    for (int frame = 0; frame < 30; ++frame) {
        Frame(true, 600);
    }
    // Six messages after 30 updates, as many as there are bad cases, so the refusal is not logged
    // anew each frame.
    EXPECT_EQ(log.Count("neither records nor rewinds"), 6u);
    // The entity with the wrong key has no scene component, so this visits only the refused ones.
    // Their rings stay empty: refused settings do not even allocate slots.
    for (const Entity entity : world.GetEntitiesWith<ECS::SceneRewindComponent>()) {
        EXPECT_TRUE(world.GetComponent<ECS::RecordRewindComponent>(entity)->frames.empty());
        EXPECT_TRUE(world.GetComponent<ECS::SceneRewindComponent>(entity)->snapshots.empty());
    }
    EXPECT_FALSE(world.GetComponent<ECS::RecordRewindComponent>(wrongKey)->isRewinding);
    EXPECT_GT(world.GetComponent<ECS::RecordRewindComponent>(wrongKey)->frameCount, 0u);
}

TEST_F(RewindFixture, SceneSnapshotsHoldDeltasBetweenKeyframes)
{
    const Entity owner = world.CreateEntity();
    ECS::SceneRewindComponent settings;
    settings.keyframeInterval = 3;
    world.AddComponent(owner, settings);
    // The owner gets a transform so that its absence from the snapshots comes from being left out,
    // not from having nothing to record.
    world.AddComponent(owner, ECS::TransformComponent{});
    const Entity still = Mover(7.0f);
    const Entity moving = Mover(0.0f);
    for (int frame = 1; frame <= 10; ++frame) { // one snapshot a frame
        Transform(moving).position.x = frame * 0.1f;
        Frame(false, kT, 1.0f / 15.0f);
    }
    const auto* scene = world.GetComponent<ECS::SceneRewindComponent>(owner);
    EXPECT_EQ(scene->snapshots.size(), 151u);
    ASSERT_EQ(scene->snapshotCount, 10u);
    // Keyframe, three deltas, keyframe, ...; the owner is never recorded, the still entity only in keyframes.
    for (uint32_t i = 0; i < scene->snapshotCount; ++i) {
        const Gameplay::RewindSnapshot& snapshot = scene->snapshots[i];
        // With keyframeInterval 3, three deltas follow each keyframe, so the keyframes are
        // snapshots 0, 4 and 8.
        EXPECT_EQ(snapshot.isKeyframe, i % 4 == 0) << i;
        EXPECT_EQ(snapshot.frames.size(), snapshot.isKeyframe ? 2u : 1u) << i;
        for (const Gameplay::RewindFrame& frame : snapshot.frames) {
            EXPECT_NE(frame.entity, owner);
        }
    }
    // A delta restores what it lacks from the keyframe before it.
    Transform(still).position.x = 100.0f;
    // 0.2 s is three snapshots back from the newest, index 9, to index 6, where the moving entity
    // stood at 0.7. Index 6 is a delta without the still entity, whose 7.0 comes from the keyframe
    // at index 4.
    rewind.SeekScene(0.2f);
    EXPECT_FLOAT_EQ(Transform(still).position.x, 7.0f);
    EXPECT_FLOAT_EQ(Transform(moving).position.x, 0.7f);
    EXPECT_EQ(scene->snapshotCount, 10u) << "seeking changes no state";
    // A time beyond the recording stops at the oldest snapshot, taken at 0.1.
    rewind.SeekScene(1000.0f);
    EXPECT_FLOAT_EQ(Transform(moving).position.x, 0.1f);
}

/// Bytes of frames a scene recording holds in its ring.
std::size_t HeldBytes(const ECS::SceneRewindComponent& scene)
{
    std::size_t bytes = 0;
    // Goes through all slots, not just the snapshotCount in use, and counts capacity instead of
    // size, so memory kept by emptied slots counts as well.
    for (const Gameplay::RewindSnapshot& snapshot : scene.snapshots) {
        bytes += snapshot.frames.capacity() * sizeof(Gameplay::RewindFrame);
    }
    return bytes;
}

TEST_F(RewindFixture, ALongSceneRecordingKeepsWithinItsMemoryBudget)
{
    // An hour of full snapshots of 400 entities: the ring's 10000 slots would hold about 300 MiB.
    const Entity owner = world.CreateEntity();
    ECS::SceneRewindComponent settings;
    settings.maxDuration = 3600.0f;
    // Without deltas each snapshot holds every recorded entity, so the snapshots are all about the
    // same size.
    settings.deltaCompression = false;
    world.AddComponent(owner, settings);
    for (int i = 0; i < 400; ++i) {
        Mover(static_cast<float>(i));
    }
    const Entity tracked = Mover(0.0f);
    const float interval = settings.recordInterval;
    LogCapture log;
    constexpr int kSnapshots = 3000;
    for (int frame = 1; frame <= kSnapshots; ++frame) {
        // The position is the number of the snapshot, so a restored position tells which snapshot
        // was applied.
        Transform(tracked).position.x = static_cast<float>(frame);
        Frame(false, kT, interval);
    }
    const auto* scene = world.GetComponent<ECS::SceneRewindComponent>(owner);
    // The slot cap alone does not bound the memory: at 10000 slots and 3000 snapshots the ring
    // never fills, so only the byte budget can drop any.
    EXPECT_EQ(scene->snapshotCapacity, 10000u);
    EXPECT_LE(HeldBytes(*scene), RecordRewindSystem::kMaxSnapshotBytes);
    ASSERT_GT(scene->snapshotCount, 1000u);
    EXPECT_LT(scene->snapshotCount, static_cast<uint32_t>(kSnapshots)) << "the oldest snapshots go";
    EXPECT_EQ(log.Count("oldest snapshots are dropped"), 1u);

    // What is kept is the newest part of the recording, whole: seeking back to its far end shows the oldest
    // snapshot still held, and the newest is the last one taken.
    rewind.SeekScene(0.0f);
    EXPECT_FLOAT_EQ(Transform(tracked).position.x, static_cast<float>(kSnapshots));
    rewind.SeekScene(3600.0f);
    // The kept snapshots end at 3000. If 2000 were held, the oldest would be number 1001, which is
    // 3000 - 2000 + 1.
    EXPECT_FLOAT_EQ(Transform(tracked).position.x, static_cast<float>(kSnapshots - scene->snapshotCount + 1));
}

TEST_F(RewindFixture, SceneRecordingsShareOneMemoryBudget)
{
    // Six recordings of the same 400 entities, each of which alone would fill the budget: together they hold
    // no more than one would.
    constexpr int kRecordings = 6;
    ECS::SceneRewindComponent settings;
    settings.maxDuration = 3600.0f;
    settings.deltaCompression = false;
    std::vector<Entity> owners;
    for (int i = 0; i < kRecordings; ++i) {
        owners.push_back(world.CreateEntity());
        world.AddComponent(owners.back(), settings);
    }
    for (int i = 0; i < 400; ++i) {
        Mover(static_cast<float>(i));
    }
    LogCapture log;
    // By the 300 MiB for 10000 snapshots above, one takes about 31 KiB. A sixth of 64 MiB then
    // holds roughly 350, so 800 updates overflow each share while leaving well over 100.
    for (int frame = 1; frame <= 800; ++frame) {
        Frame(false, kT, settings.recordInterval);
    }
    std::size_t held = 0;
    for (const Entity owner : owners) {
        const auto* scene = world.GetComponent<ECS::SceneRewindComponent>(owner);
        EXPECT_LE(HeldBytes(*scene), RecordRewindSystem::kMaxSnapshotBytes / kRecordings);
        EXPECT_GT(scene->snapshotCount, 100u) << "each keeps its share";
        EXPECT_LT(scene->snapshotCount, 800u);
        held += HeldBytes(*scene);
    }
    EXPECT_LE(held, RecordRewindSystem::kMaxSnapshotBytes);
    EXPECT_EQ(log.Count("oldest snapshots are dropped"), static_cast<std::size_t>(kRecordings)) << "once each";
    EXPECT_EQ(log.Count("(its share of 64 MiB for all scene recordings)"), static_cast<std::size_t>(kRecordings));
}

TEST_F(RewindFixture, ASceneRecordingForgetsDestroyedEntities)
{
    const Entity owner = world.CreateEntity();
    ECS::SceneRewindComponent settings;
    settings.keyframeInterval = 4;
    world.AddComponent(owner, settings);
    Mover(1.0f);
    for (int frame = 0; frame < 200; ++frame) { // a short-lived entity in every snapshot
        const Entity shot = Mover(static_cast<float>(frame));
        Frame(false, kT, 1.0f / 15.0f);
        world.DestroyEntity(shot);
        world.Update(0.0f);
    }
    const auto* scene = world.GetComponent<ECS::SceneRewindComponent>(owner);
    // 200 snapshots were taken and the ring holds 151, so it has wrapped and old slots are being
    // reused.
    EXPECT_EQ(scene->snapshotCount, 151u);
    // Room for the lasting entity and five short-lived ones, one for a keyframe and each of its
    // four deltas. Without forgetting, the states would grow to about 200.
    EXPECT_LE(scene->lastStates.size(), 6u);
}

TEST_F(RewindFixture, ChargesLimitSceneRewinds)
{
    const Entity owner = world.CreateEntity();
    ECS::SceneRewindComponent settings;
    settings.charges = 1;
    // With no cooldown, only the spent charge can refuse the second rewind.
    settings.cooldown = 0.0f;
    world.AddComponent(owner, settings);
    Mover();
    LogCapture log;
    constexpr float kSnapshotDt = 1.0f / 15.0f;
    for (int frame = 0; frame < 7; ++frame) {
        Frame(false, kT, kSnapshotDt);
    }
    for (int frame = 0; frame < 3; ++frame) {
        Frame(true, kT, kSnapshotDt);
        EXPECT_TRUE(rewind.IsSceneRewinding());
    }
    Frame(false, kT, kSnapshotDt);
    EXPECT_TRUE(log.Contains("Scene rewind started (7 frames, charge 1/1)"));
    EXPECT_TRUE(log.Contains("Scene rewind ended (cooldown 0.0s)"));
    // Records again after the rewind, so that the next attempt is not refused for want of
    // snapshots.
    for (int frame = 0; frame < 7; ++frame) {
        Frame(false, kT, kSnapshotDt);
    }
    Frame(true, kT, kSnapshotDt);
    EXPECT_FALSE(rewind.IsSceneRewinding()) << "the one charge is used";
    // The direct call has to respect the charges just as the key does.
    rewind.StartScene();
    EXPECT_FALSE(world.GetComponent<ECS::SceneRewindComponent>(owner)->isRewinding);
    EXPECT_EQ(log.Count("Scene rewind started"), 1u);
}

TEST_F(RewindFixture, ARewindMovesRealJoltBodies)
{
    Physics::JoltBackend jolt;
    jolt.SetWorld(&world);
    rewind.SetPhysics(&jolt, nullptr);
    const Entity ball = Mover();
    Transform(ball).position.y = 10.0f;
    ECS::SphereColliderComponent sphere;
    world.AddComponent(ball, sphere);
    world.AddComponent(ball, ECS::RigidbodyComponent{});
    world.AddComponent(ball, ECS::RecordRewindComponent{});
    for (int frame = 0; frame < 60; ++frame) {
        // Physics steps before the system updates, so each frame records the height just
        // simulated.
        jolt.Step(kDt);
        Frame(false, kR);
    }
    const float fallen = Transform(ball).position.y;
    // Under a gravity near 9.8 the ball falls about 4.9 units in one second, from 10 to about 5.1.
    ASSERT_LT(fallen, 6.0f);
    // The physics does not step here, so only the rewind moves the ball. A quarter second at speed
    // 2 goes back half a second, to a height of about 8.8.
    for (int frame = 0; frame < 15; ++frame) {
        Frame(true, kR);
    }
    const float restored = Transform(ball).position.y;
    EXPECT_GT(restored, fallen + 1.0f);
    // The body was moved too: the next step carries on from the restored height, not from the fallen one.
    jolt.Step(kDt);
    // One step moves the ball by less than 0.2 even at the speed of the full fall, about 9.8 / 60
    // = 0.16. A body left at the fallen height would pull the transform down by more than a unit.
    EXPECT_NEAR(Transform(ball).position.y, restored, 0.2f);
}

} // namespace
