#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Math/SeededRandom.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindingsGameplay.h"
#include "Simulation/DebrisBuilders.h"
#include "Simulation/DestructionRecords.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Simulation {

/// Health, damage, destruction, damage tint and timed respawn of entities with a DestructibleComponent. A
/// destroyed entity is hidden, never deleted, and breaks into debris records, new "Fragment" entities cut from
/// its mesh, or the hidden "PreFragment" pieces cut ahead of time. Main thread only; writes no log lines and
/// does nothing where what it needs is missing. Every random draw comes from one generator, in a fixed order.
class DestructionSystem final : public Scripting::IDestructibleControl {
public:
    static constexpr std::size_t kMaxDebris = 4096;
    static constexpr uint32_t kInitialRandomState = 54321;

    /// Keeps the World (not owned); empties the requests, debris and settings overrides.
    void Initialize(ECS::World* world);
    /// Forgets everything and the World; no entity is destroyed.
    void Clear();
    /// The World was emptied for another scene and its ids start again: requests, debris, tracked fragments and
    /// pre-cut pieces name entities of the old one. The generator and the settings stay.
    void OnWorldReplaced();

    /// Respawn, tint, pre-cuts, queued destructions, debris and fragment cleanup; dt is capped at 1/30 s and
    /// dt <= 0 does nothing.
    void Update(float dt);

    /// Destroys on any hit with force 5 (destroyOnHit), else subtracts the damage and destroys at 0 health with
    /// force 2 x damage. A non-finite amount does nothing; non-finite vector parts count as 0.
    void ApplyDamage(ECS::Entity entity, float amount, const Math::Vector3& hitPoint,
                     const Math::Vector3& direction) override;
    /// Queues a destruction for the next Update; a non-finite force or vector part counts as 0.
    void Destroy(ECS::Entity entity, const Math::Vector3& impactPoint, const Math::Vector3& direction,
                 float force) override;

    /// The entity's override, else the defaults.
    DebrisSettings GetDebrisSettings(ECS::Entity entity) const;
    void SetDefaultDebrisSettings(const DebrisSettings& settings) { m_DefaultSettings = settings; }
    void SetDebrisSettings(ECS::Entity entity, const DebrisSettings& settings)
    {
        m_SettingsOverrides[entity] = settings;
    }

    /// Cuts the entity's mesh into "Fragment" entities that fly apart; random-box debris when nothing is cut.
    void SliceIntoFragments(const DestructionRequest& request, const DebrisSettings& settings);
    /// Cuts the source's mesh ahead of time into hidden kinematic "PreFragment" entities held by fixed joints.
    void PreFracture(ECS::Entity source);
    /// Shows and releases the source's pre-cut pieces, thrown away from the impact point.
    void ActivatePreFragments(ECS::Entity source, const Math::Vector3& impactPoint, float force);

    /// One draw of the generator, in [0, 1].
    float NextRandom() { return m_Random.LowFraction(); }
    uint32_t RandomState() const { return m_Random.State(); }
    /// Counts the fragment toward maxFragmentEntities; a delay above 0 destroys it once elapsed.
    void TrackFragmentEntity(ECS::Entity entity, float delay);

    /// Read-only views, for tests and a future debris renderer.
    const std::vector<DebrisPiece>& Debris() const { return m_Debris; }
    const std::deque<FragmentCleanupEntry>& FragmentCleanup() const { return m_FragmentCleanup; }
    const std::unordered_map<ECS::Entity, std::vector<ECS::Entity>>& PreFragments() const { return m_PreFragments; }
    const std::vector<DestructionRequest>& PendingRequests() const { return m_PendingRequests; }

private:
    void Respawn(float step);
    void UpdateDamageTint();
    void PreFractureWaiting();
    void ProcessDestructionRequests();
    void PropagateChainReaction(const DestructionRequest& request, const DebrisSettings& settings);
    void UpdateDebris(float step);
    void UpdateFragmentCleanup(float step);
    void BuildDebris(const DestructionRequest& request, const DebrisSettings& settings);
    void AppendDebris(std::vector<DebrisPiece>& pieces);
    /// What the builders read of the request's entity; none without a transform.
    std::optional<DebrisSource> DebrisSourceOf(const DestructionRequest& request) const;

    ECS::World* m_World = nullptr;
    DebrisSettings m_DefaultSettings;
    std::unordered_map<ECS::Entity, DebrisSettings> m_SettingsOverrides;
    std::vector<DestructionRequest> m_PendingRequests;
    std::vector<DebrisPiece> m_Debris;
    Math::SeededRandom m_Random{kInitialRandomState, Math::SeededRandom::kDebrisSteps};
    std::deque<FragmentCleanupEntry> m_FragmentCleanup;
    std::unordered_map<ECS::Entity, std::vector<ECS::Entity>> m_PreFragments;
};

} // namespace Orvek::Simulation
