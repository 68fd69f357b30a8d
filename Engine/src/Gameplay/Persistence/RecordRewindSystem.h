#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "ECS/Entity.h"
#include "Gameplay/Persistence/RewindControl.h"

namespace Orvek::ECS {
class World;
struct RecordRewindComponent;
struct SceneRewindComponent;
} // namespace Orvek::ECS
namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics

namespace Orvek::Gameplay {

struct RewindFrame;
struct RewindSnapshot;

/// Runs time backwards. An entity with a RecordRewindComponent records its frames into a ring and plays them
/// back while its key is held; an entity with a SceneRewindComponent records snapshots of every transformed
/// entity (keyframes, and deltas of what changed) and steps the whole scene back while its key is held, within
/// its charges and cooldown. A scene rewind pauses the per-entity recordings. A component whose settings
/// cannot make a recording (an interval not above 0, a length below 0, a speed that is not a number) neither
/// records nor rewinds.
class RecordRewindSystem final : public IRewindControl {
public:
    /// Most frames an entity keeps, and most snapshots a scene keeps, whatever the settings ask for.
    static constexpr uint32_t kMaxFrames = 100000;
    static constexpr uint32_t kMaxSnapshots = 10000;
    /// Most bytes of frames all scene recordings together hold, each an equal share; past its share a recording
    /// drops its oldest snapshots first. A long recording of a large scene would otherwise hold its whole ring of
    /// full snapshots, and each further recording as much again.
    static constexpr std::size_t kMaxSnapshotBytes = std::size_t{64} << 20;

    /// Not owned; every operation does nothing while the World is null. Either back-end may be null.
    void SetWorld(ECS::World* world);
    void SetPhysics(Physics::IPhysicsBackend* physics3D, Physics::IPhysicsBackend2D* physics2D);

    /// Per game frame: the scene recordings, then (unless a scene rewound) the entity recordings.
    void Update(float dt);
    void UpdateSceneRewind(float dt);
    void UpdateEntityRewind(float dt);

    /// Fills frame from the entity's components for the channel bits; missing components leave its values.
    void CaptureFrame(ECS::Entity entity, RewindFrame& frame, uint32_t channels) const;
    /// Restores frame exactly; never sets isDead.
    void ApplyFrame(ECS::Entity entity, const RewindFrame& frame);
    /// Restores the blend of a and b at f (0 gives a); the 3D body takes the blended controller velocity.
    void ApplyInterpolatedFrame(ECS::Entity entity, const RewindFrame& a, const RewindFrame& b, float f);

    void StartEntity(ECS::Entity entity) override;
    void StopEntity(ECS::Entity entity) override;
    void StartScene() override;
    void StopScene() override;
    /// Shows, for every scene recording, the snapshot nearest to seconds before its newest; changes no state.
    void SeekScene(float seconds) override;
    /// Playback time of the first scene recording (0 when there is none).
    float GetCurrentTime() const override;
    float GetRecordedDuration() const override;

    /// Some entity or scene rewound in the last update.
    bool IsAnyRewinding() const override { return m_AnyRewinding; }
    /// A scene rewound in the last update.
    bool IsSceneRewinding() const override { return m_SceneRewinding; }

    /// Ring capacity the settings ask for: maxDuration / recordInterval (single precision, truncated) + 2,
    /// at most limit.
    static uint32_t RequiredCapacity(float maxDuration, float recordInterval, uint32_t limit);

private:
    /// The scene rewind of the first entity that has one, or null; the times are read from it.
    const ECS::SceneRewindComponent* FirstSceneRewind() const;
    bool SettingsUsable(ECS::Entity entity, float maxDuration, float recordInterval, float rewindSpeed);
    /// budget: the bytes of frames this recording may hold.
    void TakeSnapshot(ECS::Entity owner, ECS::SceneRewindComponent& scene, std::size_t budget);
    /// Drops the oldest snapshots while the held frames pass budget, warning once per recording.
    void KeepWithinBudget(ECS::Entity owner, ECS::SceneRewindComponent& scene, std::size_t budget);
    void RestoreSnapshot(const ECS::SceneRewindComponent& scene, uint32_t index);
    void RewindEntity(ECS::Entity entity, ECS::RecordRewindComponent& record, float dt);

    ECS::World* m_World = nullptr;
    Physics::IPhysicsBackend* m_Physics3D = nullptr;
    Physics::IPhysicsBackend2D* m_Physics2D = nullptr;
    bool m_AnyRewinding = false;
    bool m_SceneRewinding = false;
    std::unordered_set<ECS::Entity> m_RefusedSettings; ///< warned about once each
    std::unordered_set<ECS::Entity> m_OverBudget;      ///< scene recordings warned about once each
};

} // namespace Orvek::Gameplay
