/*
 * Records entity state at fixed intervals into ring buffers held by components, and plays it
 * backwards while a key is held. Update handles scene recordings first, and per-entity recordings
 * only if no scene is rewinding. Both capture through CapturePools, restore through ApplyFrame,
 * and drop what is newer than the playback position once it has been shown. Per-entity playback
 * blends neighbouring frames; scene playback shows whole snapshots, which may be deltas that
 * RestoreSnapshot completes from older ones. The warning sets last until SetWorld, the rewinding
 * flags for one Update.
 */
#include "Gameplay/Persistence/RecordRewindSystem.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Platform/Input.h"

namespace Orvek::Gameplay {

using namespace ECS;

namespace {

constexpr int32_t kKeyCount = 512;

/// Slot of logical index i (0 oldest) in a ring.
uint32_t RingSlot(uint32_t head, uint32_t count, uint32_t capacity, uint32_t i)
{
    // head is the next slot to write, so the oldest entry lies count slots behind it. Adding
    // capacity first keeps the unsigned subtraction from wrapping. With head 2, count 5 and
    // capacity 8 the oldest is slot 5, and i 4 gives slot 1, just behind head. capacity must not
    // be zero.
    return ((head + capacity - count) % capacity + i) % capacity;
}

/// Puts value into slot head and advances; a full ring loses its oldest entry.
template <typename T>
void RingWrite(std::vector<T>& ring, uint32_t capacity, uint32_t& head, uint32_t& count, T&& value)
{
    // In a full ring head is also the oldest entry's slot, so this assignment is what replaces it.
    ring[head] = std::move(value);
    head = (head + 1) % capacity;
    if (count < capacity) {
        ++count;
    }
}

// Needs count above zero, or the unsigned count wraps. The entry itself stays in its slot until
// the next write, which lands there because head steps back.
void RingDiscardNewest(uint32_t capacity, uint32_t& head, uint32_t& count)
{
    --count;
    head = (head + capacity - 1) % capacity;
}

// Codes outside 0 to 511 count as not held and never reach Input.
bool KeyHeld(int32_t key) { return key >= 0 && key < kKeyCount && Input::IsKeyDown(key); }

// f 0 gives x and f 1 gives y; f is not clamped here.
float Blend(float x, float y, float f) { return x + (y - x) * f; }

Math::Vector3 Blend(const Math::Vector3& x, const Math::Vector3& y, float f)
{
    return {Blend(x.x, y.x, f), Blend(x.y, y.y, f), Blend(x.z, y.z, f)};
}

float DistanceSquared(const Math::Vector3& a, const Math::Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

/// The storages a capture reads, looked up once for a whole snapshot.
struct CapturePools {
    // Holds raw pointers into the world's storages, so an instance is built and used under the
    // world's mutex. A pointer is null when the world has no such storage.
    explicit CapturePools(const World& world)
        : transforms(world.FindPool<TransformComponent>()), platformers(world.FindPool<Platformer2DController>()),
          thirdPersons(world.FindPool<ThirdPersonController>()), firstPersons(world.FindPool<FirstPersonController>()),
          healths(world.FindPool<HealthComponent>())
    {
    }

    /// The velocity of the entity's first character controller, or null.
    Math::Vector3* Velocity(Entity entity) const
    {
        // The order decides for an entity with several controllers: only the first one found is
        // recorded. Restores use the same lookup, so they write to the controller that was read as
        // long as the entity's controllers stay the same.
        if (platformers != nullptr) {
            if (auto* c = platformers->Get(entity)) {
                return &c->velocity;
            }
        }
        if (thirdPersons != nullptr) {
            if (auto* c = thirdPersons->Get(entity)) {
                return &c->velocity;
            }
        }
        if (firstPersons != nullptr) {
            if (auto* c = firstPersons->Get(entity)) {
                return &c->velocity;
            }
        }
        return nullptr;
    }

    void Capture(Entity entity, const TransformComponent* transform, RewindFrame& frame, uint32_t channels) const
    {
        // TakeSnapshot reuses one frame for all entities, so it is reset first; otherwise a
        // channel that is off or a missing component would keep the previous entity's values.
        frame = RewindFrame{};
        frame.entity = entity;
        // Stored with the frame, so that a restore follows what was recorded and not the
        // component's present setting.
        frame.channels = channels;
        if ((channels & RewindChannelTransform) && transform != nullptr) {
            frame.position = transform->position;
            frame.rotation = transform->rotation;
            frame.scale = transform->scale;
            frame.visible = transform->visible;
        }
        if (channels & RewindChannelController) {
            if (const Math::Vector3* velocity = Velocity(entity)) {
                frame.velocity = *velocity;
            }
        }
        if ((channels & RewindChannelHealth) && healths != nullptr) {
            if (const HealthComponent* health = healths->Get(entity)) {
                frame.currentHealth = health->currentHealth;
                frame.currentShield = health->currentShield;
                frame.isDead = health->isDead;
            }
        }
    }

    ComponentPool<TransformComponent>* transforms;
    ComponentPool<Platformer2DController>* platformers;
    ComponentPool<ThirdPersonController>* thirdPersons;
    ComponentPool<FirstPersonController>* firstPersons;
    ComponentPool<HealthComponent>* healths;
};

/// Whether every channel that is on is unchanged between the two frames, within the delta thresholds.
bool Unchanged(const RewindFrame& now, const RewindFrame& before, uint32_t channels)
{
    if (channels & RewindChannelTransform) {
        const Math::Quaternion& a = now.rotation;
        const Math::Quaternion& b = before.rotation;
        // For unit quaternions this is the cosine of half the angle between them. q and -q are the
        // same rotation, hence the absolute value below; 0.999 allows a turn of about 5 degrees.
        const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // The limits are squares: about 0.001 units of movement and 0.0001 of scale.
        if (DistanceSquared(now.position, before.position) > 1.0000001e-6f || std::fabs(dot) < 0.999f ||
            DistanceSquared(now.scale, before.scale) > 9.999999e-9f || now.visible != before.visible) {
            return false;
        }
    }
    if ((channels & RewindChannelController) && DistanceSquared(now.velocity, before.velocity) > 1.0000001e-6f) {
        return false;
    }
    if ((channels & RewindChannelHealth) &&
        (std::fabs(now.currentHealth - before.currentHealth) > 0.01f || now.isDead != before.isDead)) {
        return false;
    }
    return true;
}

} // namespace

// Entity ids belong to one world, so the once-per-entity warnings start afresh with a new one.
void RecordRewindSystem::SetWorld(World* world)
{
    m_World = world;
    m_RefusedSettings.clear();
    m_OverBudget.clear();
}

// Either back-end may be null; restores then skip it.
void RecordRewindSystem::SetPhysics(Physics::IPhysicsBackend* physics3D, Physics::IPhysicsBackend2D* physics2D)
{
    m_Physics3D = physics3D;
    m_Physics2D = physics2D;
}

uint32_t RecordRewindSystem::RequiredCapacity(float maxDuration, float recordInterval, uint32_t limit)
{
    const float frames = maxDuration / recordInterval;
    // Negated so that NaN also ends at the limit. Checking before the cast matters, because
    // converting a float too large for uint32_t is undefined.
    if (!(frames < static_cast<float>(limit))) {
        return limit;
    }
    // n intervals have n + 1 end points, and one more frame covers the fraction that the cast cuts
    // off: 2 s at 0.5 s gives 4 + 2 = 6.
    const uint32_t required = static_cast<uint32_t>(frames) + 2;
    return required < limit ? required : limit;
}

bool RecordRewindSystem::SettingsUsable(Entity entity, float maxDuration, float recordInterval, float rewindSpeed)
{
    // A positive interval is what RequiredCapacity divides by and what the record timers count
    // down with. rewindSpeed only has to be finite.
    if (std::isfinite(recordInterval) && recordInterval > 0.0f && std::isfinite(maxDuration) && maxDuration >= 0.0f &&
        std::isfinite(rewindSpeed)) {
        return true;
    }
    // insert reports true only the first time, which limits the log to one warning per entity
    // until SetWorld.
    if (m_RefusedSettings.insert(entity).second) {
        ORVEK_LOG_WARN(GAME,
                       "RecordRewindSystem: Entity %llu neither records nor rewinds (recordInterval %g, maxDuration "
                       "%g, rewindSpeed %g)",
                       static_cast<unsigned long long>(entity), recordInterval, maxDuration, rewindSpeed);
    }
    return false;
}

void RecordRewindSystem::Update(float dt)
{
    if (m_World == nullptr) {
        return;
    }
    m_AnyRewinding = false;
    m_SceneRewinding = false;
    // Must run first, as it sets m_SceneRewinding. While a scene rewinds, the per-entity
    // recordings neither play nor record, so they cannot overwrite restored state or capture it as
    // new.
    UpdateSceneRewind(dt);
    if (!m_SceneRewinding) {
        UpdateEntityRewind(dt);
    }
}

void RecordRewindSystem::CaptureFrame(Entity entity, RewindFrame& frame, uint32_t channels) const
{
    if (m_World == nullptr) {
        return;
    }
    // Held for the lookup and the reads, since the pools point straight into the world's storage.
    std::lock_guard lock(m_World->GetMutex());
    const CapturePools pools(*m_World);
    pools.Capture(entity, pools.transforms != nullptr ? pools.transforms->Get(entity) : nullptr, frame, channels);
}

// Writes back only the channels the frame was recorded with, and only to components the entity
// still has. An entity destroyed since the recording is skipped.
void RecordRewindSystem::ApplyFrame(Entity entity, const RewindFrame& frame)
{
    if (m_World == nullptr || !m_World->IsValid(entity)) {
        return;
    }
    const uint32_t channels = frame.channels;
    if (channels & RewindChannelTransform) {
        if (auto* transform = m_World->GetComponent<TransformComponent>(entity)) {
            transform->position = frame.position;
            transform->rotation = frame.rotation;
            transform->scale = frame.scale;
            transform->visible = frame.visible;
        }
    }
    if (channels & RewindChannelController) {
        // The lock covers just this direct storage access and is released before the physics
        // back-ends are called below.
        std::lock_guard lock(m_World->GetMutex());
        if (Math::Vector3* velocity = CapturePools(*m_World).Velocity(entity)) {
            *velocity = frame.velocity;
        }
    }
    if (channels & RewindChannelHealth) {
        if (auto* health = m_World->GetComponent<HealthComponent>(entity)) {
            health->currentHealth = frame.currentHealth;
            health->currentShield = frame.currentShield;
            // A restore can revive but not kill: a frame recorded while dead leaves a living
            // entity's isDead false.
            if (health->isDead && !frame.isDead) {
                health->isDead = false;
            }
        }
    }
    // The bodies move last, because their callbacks may change components, and this method uses no
    // component pointer after this point. The 3D body gets empty velocities, the 2D body the
    // recorded controller velocity.
    if (channels & RewindChannelTransform) {
        if (m_Physics3D != nullptr) {
            m_Physics3D->SetBodyState(entity, frame.position, frame.rotation, {}, {});
        }
        if (m_Physics2D != nullptr) {
            m_Physics2D->SetBodyState(entity, frame.position, frame.velocity);
        }
    }
}

// Restores a state between a, the older frame, at f 0 and b at f 1. The channels of a decide for
// both, so the frames must belong to the same entity.
void RecordRewindSystem::ApplyInterpolatedFrame(Entity entity, const RewindFrame& a, const RewindFrame& b, float f)
{
    if (m_World == nullptr || !m_World->IsValid(entity)) {
        return;
    }
    const uint32_t channels = a.channels;
    const Math::Vector3 position = Blend(a.position, b.position, f);
    const Math::Quaternion rotation = Math::Slerp(a.rotation, b.rotation, f);
    const Math::Vector3 velocity = Blend(a.velocity, b.velocity, f);
    if (channels & RewindChannelTransform) {
        if (auto* transform = m_World->GetComponent<TransformComponent>(entity)) {
            transform->position = position;
            transform->rotation = rotation;
            transform->scale = Blend(a.scale, b.scale, f);
            // A flag cannot be blended, so it switches halfway.
            transform->visible = f < 0.5f ? a.visible : b.visible;
        }
    }
    if (channels & RewindChannelController) {
        std::lock_guard lock(m_World->GetMutex());
        if (Math::Vector3* controllerVelocity = CapturePools(*m_World).Velocity(entity)) {
            *controllerVelocity = velocity;
        }
    }
    if (channels & RewindChannelHealth) {
        if (auto* health = m_World->GetComponent<HealthComponent>(entity)) {
            health->currentHealth = Blend(a.currentHealth, b.currentHealth, f);
            health->currentShield = Blend(a.currentShield, b.currentShield, f);
            // Decided by the blended health, not by the recorded flags: between 40 and a deadly 0,
            // f 0.75 gives 10, and the entity lives again.
            if (health->isDead && health->currentHealth > 0.0f) {
                health->isDead = false;
            }
        }
    }
    // Unlike ApplyFrame, this also hands the blended velocity to the 3D body.
    if (channels & RewindChannelTransform) {
        if (m_Physics3D != nullptr) {
            m_Physics3D->SetBodyState(entity, position, rotation, velocity, {});
        }
        if (m_Physics2D != nullptr) {
            m_Physics2D->SetBodyState(entity, position, velocity);
        }
    }
}

void RecordRewindSystem::UpdateEntityRewind(float dt)
{
    if (m_World == nullptr) {
        return;
    }
    // Copied: a restore may move physics bodies, whose callbacks could add or remove components.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<RecordRewindComponent>();
    for (const Entity entity : entities) {
        // The list is a copy, so an entity may have been destroyed or changed by a restore earlier
        // in this loop.
        if (!m_World->IsValid(entity) || !m_World->HasComponent<TransformComponent>(entity)) {
            continue;
        }
        RecordRewindComponent* record = m_World->GetComponent<RecordRewindComponent>(entity);
        if (record == nullptr || !record->enabled ||
            !SettingsUsable(entity, record->maxDuration, record->recordInterval, record->rewindSpeed)) {
            continue;
        }
        RewindEntity(entity, *record, dt);
    }
}

// One step for one entity: grow the ring if needed, run down the cooldown, then either play back
// and return, or record. Recording therefore stands still during a rewind.
void RecordRewindSystem::RewindEntity(Entity entity, RecordRewindComponent& record, float dt)
{
    const uint32_t required = RequiredCapacity(record.maxDuration, record.recordInterval, kMaxFrames);
    // The ring only grows. Old slots do not fit the new capacity's arithmetic, so growing discards
    // what was recorded; a shorter maxDuration keeps the larger ring.
    if (required > record.frameCapacity) {
        record.frames.assign(required, RewindFrame{});
        record.frameCapacity = required;
        record.frameHead = 0;
        record.frameCount = 0;
    }
    if (record.cooldownTimer > 0.0f) {
        record.cooldownTimer -= dt;
    }
    const uint32_t capacity = record.frameCapacity;
    const auto frameAt = [&](uint32_t i) -> const RewindFrame& {
        return record.frames[RingSlot(record.frameHead, record.frameCount, capacity, i)];
    };
    // Frames carry no time of their own: the newest is at recordedTime and each older one an
    // interval earlier. With recordedTime 10, interval 0.5 and 4 frames, index 3 is at 10 and
    // index 0 at 8.5.
    const auto timeAt = [&](uint32_t i) {
        return record.recordedTime - static_cast<float>(record.frameCount - 1 - i) * record.recordInterval;
    };

    // If the discards below empty the ring, the next update falls through even with the key held,
    // which ends the rewind and starts the cooldown.
    if (KeyHeld(record.rewindKey) && record.cooldownTimer <= 0.0f && record.frameCount > 0) {
        if (!record.isRewinding) {
            record.isRewinding = true;
            record.rewindElapsed = 0.0f;
        }
        record.rewindElapsed += dt * record.rewindSpeed;
        m_AnyRewinding = true;
        const float target = record.recordedTime - record.rewindElapsed;

        const uint32_t newest = record.frameCount - 1;
        bool found = false;
        // Newest to oldest, so the first hit is the last frame at or before target. The test
        // precedes the decrement, so index 0 is visited and the unsigned i is not used after
        // wrapping.
        for (uint32_t i = record.frameCount; i-- > 0;) {
            if (timeAt(i) <= target) {
                found = true;
                // Target is at or after the newest frame, so there is nothing newer to blend with.
                // This happens once the discards below have made rewindElapsed negative.
                if (i == newest) {
                    ApplyFrame(entity, frameAt(i));
                } else {
                    const float span = timeAt(i + 1) - timeAt(i);
                    // Frames at 9.5 and 10 with target 9.8 give 0.3 / 0.5 = 0.6. The span check
                    // avoids dividing by almost nothing, and the clamp below absorbs rounding.
                    float f = span > 0.0001f ? (target - timeAt(i)) / span : 0.0f;
                    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
                    ApplyInterpolatedFrame(entity, frameAt(i), frameAt(i + 1), f);
                }
                break;
            }
        }
        // Target lies before everything recorded, so the oldest frame is held.
        if (!found) {
            ApplyFrame(entity, frameAt(0));
        }
        // The playback position recordedTime - rewindElapsed stays where it is while newer frames go.
        while (record.frameCount > 0 && record.recordedTime > target + 0.001f) {
            RingDiscardNewest(capacity, record.frameHead, record.frameCount);
            // With recordedTime 10, interval 0.5 and rewindElapsed 0.2 the target is 9.8. One
            // frame goes, and 9.5 - (-0.3) is still 9.8.
            record.recordedTime -= record.recordInterval;
            record.rewindElapsed -= record.recordInterval;
        }
        return;
    }

    // Reached on the first update after playback stops. The newer frames are already gone, so
    // recording goes on from the newest one kept.
    if (record.isRewinding) {
        record.isRewinding = false;
        record.rewindElapsed = 0.0f;
        record.cooldownTimer = record.cooldown;
    }
    record.recordTimer += dt;
    if (record.recordTimer >= record.recordInterval && capacity > 0) {
        // Subtracting keeps the remainder, so the average rate holds. At most one frame is taken
        // per update: interval 0.1 and dt 0.25 leave 0.15, which yields another frame in the next
        // update.
        record.recordTimer -= record.recordInterval;
        // Advances by the interval and not by dt, because timeAt assumes evenly spaced frames.
        record.recordedTime += record.recordInterval;
        RewindFrame frame;
        CaptureFrame(entity, frame, record.channels);
        RingWrite(record.frames, capacity, record.frameHead, record.frameCount, std::move(frame));
    }
}

// Follows the steps of RewindEntity for each scene recording, but every snapshot carries its own
// time, and playback jumps between snapshots without blending. Sets the flags that Update cleared.
void RecordRewindSystem::UpdateSceneRewind(float dt)
{
    if (m_World == nullptr) {
        return;
    }
    const std::vector<Entity> owners = m_World->GetEntitiesWith<SceneRewindComponent>();
    for (const Entity owner : owners) {
        if (!m_World->IsValid(owner)) {
            continue;
        }
        SceneRewindComponent* scene = m_World->GetComponent<SceneRewindComponent>(owner);
        if (scene == nullptr || !scene->enabled ||
            !SettingsUsable(owner, scene->maxDuration, scene->recordInterval, scene->rewindSpeed)) {
            continue;
        }
        const uint32_t required = RequiredCapacity(scene->maxDuration, scene->recordInterval, kMaxSnapshots);
        // Growing discards all snapshots; the next one is a keyframe, since TakeSnapshot makes one
        // whenever the ring is empty.
        if (required > scene->snapshotCapacity) {
            scene->snapshots.assign(required, RewindSnapshot{});
            scene->snapshotCapacity = required;
            scene->snapshotHead = 0;
            scene->snapshotCount = 0;
        }
        if (scene->cooldownTimer > 0.0f) {
            scene->cooldownTimer -= dt;
        }
        // Zero charges means no limit. The isRewinding term lets a rewind on its last charge go
        // on: with charges 1, chargesUsed is already 1 after the first update.
        const bool allowed = scene->cooldownTimer <= 0.0f &&
                             (scene->charges == 0 || scene->chargesUsed < scene->charges || scene->isRewinding);
        const uint32_t capacity = scene->snapshotCapacity;
        const auto snapshotAt = [&](uint32_t i) -> const RewindSnapshot& {
            return scene->snapshots[RingSlot(scene->snapshotHead, scene->snapshotCount, capacity, i)];
        };

        if (KeyHeld(scene->rewindKey) && allowed && scene->snapshotCount > 0) {
            if (!scene->isRewinding) {
                scene->isRewinding = true;
                scene->rewindElapsed = 0.0f;
                ++scene->chargesUsed;
                ORVEK_LOG_INFO(GAME, "Scene rewind started (%u frames, charge %d/%d)", scene->snapshotCount,
                               scene->chargesUsed, scene->charges);
            }
            scene->rewindElapsed += dt * scene->rewindSpeed;
            m_AnyRewinding = true;
            m_SceneRewinding = true;
            const float target = scene->recordedTime - scene->rewindElapsed;
            // Stays 0 when target is older than every snapshot, so the oldest is shown.
            uint32_t index = 0;
            for (uint32_t i = scene->snapshotCount; i-- > 0;) {
                if (snapshotAt(i).time <= target) {
                    index = i;
                    break;
                }
            }
            // Shown before the discards, because index counts from the present oldest, and a
            // snapshot 0 newer than target is itself dropped below.
            RestoreSnapshot(*scene, index);
            while (scene->snapshotCount > 0 && snapshotAt(scene->snapshotCount - 1).time > target + 0.001f) {
                if (scene->snapshotCount == 1) {
                    scene->snapshotCount = 0;
                    break;
                }
                RingDiscardNewest(capacity, scene->snapshotHead, scene->snapshotCount);
            }
            continue;
        }

        if (scene->isRewinding) {
            scene->isRewinding = false;
            scene->rewindElapsed = 0.0f;
            scene->cooldownTimer = scene->cooldown;
            // These states belong to the discarded stretch. With the map empty, TakeSnapshot
            // treats every entity as new and stores it, even in a delta.
            scene->lastStates.clear();
            scene->snapshotsSinceKeyframe = 0;
            ORVEK_LOG_INFO(GAME, "Scene rewind ended (cooldown %.1fs)", scene->cooldown);
        }
        scene->recordTimer += dt;
        if (scene->recordTimer >= scene->recordInterval) {
            scene->recordTimer -= scene->recordInterval;
            scene->recordedTime += scene->recordInterval;
            // The memory limit is split evenly among all scene recordings, disabled ones included.
            TakeSnapshot(owner, *scene, kMaxSnapshotBytes / owners.size());
        }
    }
}

// Stores every entity with a transform, except the owner, in a keyframe, or only the changed ones
// in a delta. keyframeInterval counts the deltas in between: 3 gives a keyframe, three deltas,
// then the next keyframe.
void RecordRewindSystem::TakeSnapshot(Entity owner, SceneRewindComponent& scene, std::size_t budget)
{
    RewindSnapshot snapshot;
    snapshot.time = scene.recordedTime;
    snapshot.isKeyframe =
        !scene.deltaCompression || scene.snapshotsSinceKeyframe >= scene.keyframeInterval || scene.snapshotCount == 0;
    {
        // One lock and one lookup of each storage for the whole scene.
        std::lock_guard lock(m_World->GetMutex());
        const CapturePools pools(*m_World);
        if (pools.transforms != nullptr) {
            // Both arrays share their index: transforms[i] belongs to entities[i].
            const std::vector<Entity>& entities = pools.transforms->GetEntities();
            const std::span<const TransformComponent> transforms = pools.transforms->GetComponents();
            // A delta reserves room for an eighth of the entities and grows if more have changed.
            // KeepWithinBudget counts this reserved memory too.
            snapshot.frames.reserve(snapshot.isKeyframe ? entities.size() : entities.size() / 8);
            RewindFrame frame;
            for (std::size_t i = 0; i < entities.size(); ++i) {
                const Entity entity = entities[i];
                if (entity == owner) {
                    continue;
                }
                pools.Capture(entity, &transforms[i], frame, scene.channels);
                // lastStates follows every entity, stored or not: a change slower than the thresholds shows only
                // in the next keyframe.
                auto [last, added] = scene.lastStates.try_emplace(entity, frame);
                // An entity seen for the first time goes into a delta as well; otherwise a restore
                // would find no frame for it back to the keyframe.
                if (snapshot.isKeyframe || added || !Unchanged(frame, last->second, scene.channels)) {
                    snapshot.frames.push_back(frame);
                }
                if (!added) {
                    last->second = frame;
                }
            }
        }
    }
    // Read here because the snapshot is moved into the ring below.
    const bool keyframe = snapshot.isKeyframe;
    if (scene.snapshotCapacity != 0) {
        RingWrite(scene.snapshots, scene.snapshotCapacity, scene.snapshotHead, scene.snapshotCount,
                  std::move(snapshot));
        KeepWithinBudget(owner, scene, budget);
    }
    scene.snapshotsSinceKeyframe = keyframe ? 0 : scene.snapshotsSinceKeyframe + 1;
    if (keyframe) {
        // A destroyed entity never comes back under its id; its last state would stay for the scene's life.
        std::erase_if(scene.lastStates, [&](const auto& entry) { return !m_World->IsValid(entry.first); });
    }
}

void RecordRewindSystem::KeepWithinBudget(Entity owner, SceneRewindComponent& scene, std::size_t budget)
{
    const uint32_t capacity = scene.snapshotCapacity;
    // Counts allocated room, not just the frames in use, since that is the memory actually held.
    const auto bytesOf = [](const RewindSnapshot& snapshot) {
        return snapshot.frames.capacity() * sizeof(RewindFrame);
    };
    std::size_t held = 0;
    for (uint32_t i = 0; i < scene.snapshotCount; ++i) {
        held += bytesOf(scene.snapshots[RingSlot(scene.snapshotHead, scene.snapshotCount, capacity, i)]);
    }
    if (held <= budget) {
        return;
    }
    if (m_OverBudget.insert(owner).second) {
        ORVEK_LOG_WARN(GAME,
                       "RecordRewindSystem: Scene recording of entity %llu holds more than %.1f MiB of frames (its "
                       "share of %zu MiB for all scene recordings); its oldest snapshots are dropped",
                       static_cast<unsigned long long>(owner), static_cast<double>(budget) / (1 << 20),
                       kMaxSnapshotBytes >> 20);
    }
    // The newest snapshot stays whatever its size, so that a rewind always has one to show.
    while (held > budget && scene.snapshotCount > 1) {
        RewindSnapshot& oldest = scene.snapshots[RingSlot(scene.snapshotHead, scene.snapshotCount, capacity, 0)];
        // Must come before the reset, after which the snapshot's size is no longer known.
        held -= bytesOf(oldest);
        // Releases the frames now, not when the ring next reaches this slot.
        oldest = RewindSnapshot{};
        // With head fixed, a smaller count moves the oldest position forward: head 5 and capacity
        // 8 give slot 1 for count 4 and slot 2 for count 3.
        --scene.snapshotCount;
    }
}

// index is logical, 0 being the oldest, and must be below snapshotCount. The snapshot's own frames
// are applied first, then older ones for entities it does not mention.
void RecordRewindSystem::RestoreSnapshot(const SceneRewindComponent& scene, uint32_t index)
{
    const uint32_t capacity = scene.snapshotCapacity;
    const auto snapshotAt = [&](uint32_t i) -> const RewindSnapshot& {
        return scene.snapshots[RingSlot(scene.snapshotHead, scene.snapshotCount, capacity, i)];
    };
    const RewindSnapshot& shown = snapshotAt(index);
    for (const RewindFrame& frame : shown.frames) {
        ApplyFrame(frame.entity, frame);
    }
    if (shown.isKeyframe || index == 0) {
        return;
    }
    // A delta holds only what changed since the one before: every other entity takes its newest frame from
    // the deltas back to the nearest keyframe, or from that keyframe. Without a keyframe in the ring, nothing more.
    uint32_t keyframe = index;
    while (keyframe-- > 0 && !snapshotAt(keyframe).isKeyframe) {
    }
    // If no keyframe was found, the last decrement wrapped the counter to the largest uint32_t,
    // which this test catches.
    if (keyframe >= index) {
        return;
    }
    std::unordered_set<Entity> applied;
    for (const RewindFrame& frame : shown.frames) {
        applied.insert(frame.entity);
    }
    // Runs from index - 1 down to the keyframe itself: index 5 and keyframe 2 visit 4, 3, 2.
    // insert succeeds only once per entity, so its newest frame wins.
    for (uint32_t d = index; d-- > keyframe;) {
        for (const RewindFrame& frame : snapshotAt(d).frames) {
            if (applied.insert(frame.entity).second) {
                ApplyFrame(frame.entity, frame);
            }
        }
    }
}

void RecordRewindSystem::StartEntity(Entity entity)
{
    if (m_World == nullptr) {
        return;
    }
    // A rewind in progress is left alone, since resetting rewindElapsed would move its playback
    // position.
    if (auto* record = m_World->GetComponent<RecordRewindComponent>(entity);
        record != nullptr && !record->isRewinding && record->frameCount > 0) {
        record->isRewinding = true;
        record->rewindElapsed = 0.0f;
    }
}

void RecordRewindSystem::StopEntity(Entity entity)
{
    if (m_World == nullptr) {
        return;
    }
    // Only a running rewind sets the cooldown, so repeated calls do not prolong it.
    if (auto* record = m_World->GetComponent<RecordRewindComponent>(entity); record != nullptr && record->isRewinding) {
        record->cooldownTimer = record->cooldown;
        record->isRewinding = false;
        record->rewindElapsed = 0.0f;
    }
}

void RecordRewindSystem::StartScene()
{
    if (m_World == nullptr) {
        return;
    }
    // A copy, so that the loop does not depend on the world's own list staying unchanged.
    for (const Entity owner : std::vector<Entity>(m_World->GetEntitiesWith<SceneRewindComponent>())) {
        SceneRewindComponent* scene = m_World->GetComponent<SceneRewindComponent>(owner);
        if (scene != nullptr && !scene->isRewinding && scene->snapshotCount > 0 &&
            (scene->charges == 0 || scene->chargesUsed < scene->charges)) {
            scene->isRewinding = true;
            scene->rewindElapsed = 0.0f;
            // UpdateSceneRewind counts a charge only when isRewinding is still false, so this
            // rewind is not charged twice.
            ++scene->chargesUsed;
        }
    }
}

void RecordRewindSystem::StopScene()
{
    if (m_World == nullptr) {
        return;
    }
    for (const Entity owner : std::vector<Entity>(m_World->GetEntitiesWith<SceneRewindComponent>())) {
        SceneRewindComponent* scene = m_World->GetComponent<SceneRewindComponent>(owner);
        // Same reset as at the end of a rewind in UpdateSceneRewind; the two must stay in step, or
        // the next delta would compare against discarded states.
        if (scene != nullptr && scene->isRewinding) {
            scene->isRewinding = false;
            scene->rewindElapsed = 0.0f;
            scene->cooldownTimer = scene->cooldown;
            scene->lastStates.clear();
            scene->snapshotsSinceKeyframe = 0;
        }
    }
}

// Shows the snapshot nearest to the given number of seconds before recordedTime. Nothing is
// discarded and the clock stays, so a later seek can go forward again.
void RecordRewindSystem::SeekScene(float seconds)
{
    if (m_World == nullptr) {
        return;
    }
    for (const Entity owner : std::vector<Entity>(m_World->GetEntitiesWith<SceneRewindComponent>())) {
        SceneRewindComponent* scene = m_World->GetComponent<SceneRewindComponent>(owner);
        if (scene == nullptr || scene->snapshotCount == 0) {
            continue;
        }
        float target = scene->recordedTime - seconds;
        // Negated so that NaN becomes 0 as well as a time before the start.
        if (!(target >= 0.0f)) {
            target = 0.0f;
        }
        uint32_t best = 0;
        float bestDistance = INFINITY;
        for (uint32_t i = 0; i < scene->snapshotCount; ++i) {
            const float time =
                scene->snapshots[RingSlot(scene->snapshotHead, scene->snapshotCount, scene->snapshotCapacity, i)].time;
            const float distance = std::fabs(time - target);
            // Target 5 between snapshots at 4.5 and 5.5 picks 4.5.
            if (distance < bestDistance) { // strictly: on a tie the older one stays
                bestDistance = distance;
                best = i;
            }
        }
        RestoreSnapshot(*scene, best);
    }
}

// With several scene recordings, the time queries below report only the first in the world's list.
const SceneRewindComponent* RecordRewindSystem::FirstSceneRewind() const
{
    if (m_World == nullptr) {
        return nullptr;
    }
    const std::vector<Entity>& owners = m_World->GetEntitiesWith<SceneRewindComponent>();
    return owners.empty() ? nullptr : m_World->GetComponent<SceneRewindComponent>(owners.front());
}

float RecordRewindSystem::GetCurrentTime() const
{
    const SceneRewindComponent* scene = FirstSceneRewind();
    if (scene == nullptr) {
        return 0.0f;
    }
    // recordedTime stands still during a scene rewind, so 12 with rewindElapsed 3 gives a playback
    // position of 9.
    return scene->isRewinding ? scene->recordedTime - scene->rewindElapsed : scene->recordedTime;
}

float RecordRewindSystem::GetRecordedDuration() const
{
    const SceneRewindComponent* scene = FirstSceneRewind();
    // This is the recording clock, which runs on after old snapshots are overwritten, so it can
    // exceed the span the ring still holds.
    return scene != nullptr ? scene->recordedTime : 0.0f;
}

} // namespace Orvek::Gameplay
