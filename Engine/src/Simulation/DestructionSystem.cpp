/*
 * Collects damage and destroy calls as queued requests and carries them out once per update: the
 * entity is marked destroyed and hidden, then breaks into debris records or fragment entities, and
 * may pass part of the blow on to its neighbours. ApplyDamage and Destroy change no debris
 * themselves; Destroy appends to the pending list, and Update later drains it. Update also runs
 * respawn timers, damage tint, pre-cuts, debris motion and fragment cleanup, in an order the steps
 * rely on. Entities are held by id and looked up in the World when needed, because callbacks may
 * move components or remove them between two steps.
 */
#include "Simulation/DestructionSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/World.h"

namespace Orvek::Simulation {

namespace {

using ECS::DestructibleComponent;
using ECS::Entity;
using Math::Vector3;

// A longer frame is cut short, not split into several steps: a dt of 0.1 s advances timers and
// debris by 0.033 s, and the rest of that time is dropped.
constexpr float kMaxStep = 1.0f / 30.0f;
// A request at this depth queues no more, so a chain from a direct hit at depth 0 reaches depth 8
// at the furthest.
constexpr int32_t kMaxChainDepth = 8;

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

/// Fragments take their speed from these; a NaN would reach the physics back-end.
Vector3 FiniteOrZero(const Vector3& v) { return {FiniteOrZero(v.x), FiniteOrZero(v.y), FiniteOrZero(v.z)}; }

} // namespace

void DestructionSystem::Initialize(ECS::World* world)
{
    m_World = world;
    m_PendingRequests.clear();
    m_Debris.clear();
    m_SettingsOverrides.clear();
}

void DestructionSystem::Clear()
{
    m_PendingRequests.clear();
    m_Debris.clear();
    m_SettingsOverrides.clear();
    m_FragmentCleanup.clear();
    m_PreFragments.clear();
    // Without a World, Update, ApplyDamage and Destroy return at once, so calls that arrive after
    // this are harmless until Initialize runs again.
    m_World = nullptr;
}

void DestructionSystem::OnWorldReplaced()
{
    m_PendingRequests.clear();
    m_Debris.clear();
    m_FragmentCleanup.clear();
    m_PreFragments.clear();
}

void DestructionSystem::TrackFragmentEntity(Entity entity, float delay)
{
    // The delay counts from this call. An entry with a delay of 0 stays in the list, and in its
    // length, until the entity stops being valid for some other reason.
    m_FragmentCleanup.push_back(FragmentCleanupEntry{entity, delay, 0.0f});
}

DebrisSettings DestructionSystem::GetDebrisSettings(Entity entity) const
{
    const auto found = m_SettingsOverrides.find(entity);
    return found != m_SettingsOverrides.end() ? found->second : m_DefaultSettings;
}

void DestructionSystem::ApplyDamage(Entity entity, float amount, const Vector3& hitPoint, const Vector3& direction)
{
    // A NaN amount has to stop here: it would turn health into NaN, the later test for health
    // above 0 would fail, and the entity would be destroyed.
    if (m_World == nullptr || !std::isfinite(amount) || !m_World->IsValid(entity)) {
        return;
    }
    auto* destructible = m_World->GetComponent<DestructibleComponent>(entity);
    if (destructible == nullptr || destructible->isDestroyed) {
        return;
    }
    float force = 5.0f;
    if (destructible->destroyOnHit) {
        if (destructible->onDamaged) {
            destructible->onDamaged(entity);
        }
    } else {
        destructible->health -= amount;
        if (destructible->onDamaged) {
            // The callback may add components and move this one.
            const auto onDamaged = destructible->onDamaged;
            onDamaged(entity);
            destructible = m_World->GetComponent<DestructibleComponent>(entity);
        }
        // Tested after the callback, so a handler that restores health, or removes the component,
        // prevents the destruction.
        if (destructible == nullptr || destructible->health > 0.0f) {
            return;
        }
        // Overkill is cut to 0 so that the next tint pass sees a ratio of 1: with 10 health and a
        // hit of 15, the leftover -5 would give 1.5. The force still uses the full amount, here
        // 30.
        destructible->health = 0.0f;
        force = 2.0f * amount;
    }
    Destroy(entity, hitPoint, direction, force);
}

void DestructionSystem::Destroy(Entity entity, const Vector3& impactPoint, const Vector3& direction, float force)
{
    if (m_World == nullptr || !m_World->IsValid(entity)) {
        return;
    }
    const auto* destructible = m_World->GetComponent<DestructibleComponent>(entity);
    if (destructible == nullptr || destructible->isDestroyed) {
        return;
    }
    // Nothing marks the entity as destroyed yet, so two hits before the next update can queue it
    // twice; ProcessDestructionRequests drops the second. Strength 1 and depth 0 mark a direct
    // hit, from which a chain is measured.
    m_PendingRequests.push_back(
        DestructionRequest{entity, FiniteOrZero(impactPoint), FiniteOrZero(direction), FiniteOrZero(force), 1.0f, 0});
}

void DestructionSystem::Update(float dt)
{
    // Written as a negated comparison so that a NaN dt is turned away as well.
    if (m_World == nullptr || !(dt > 0.0f)) {
        return;
    }
    const float step = std::min(dt, kMaxStep);
    // Respawn comes before the queue, so an entity destroyed in this update keeps its full respawn
    // time until the next one. Pre-cuts also come before the queue, which lets an entity that is
    // cut and destroyed in the same update use its pieces. Debris made by the queue already moves
    // one step here.
    Respawn(step);
    UpdateDamageTint();
    PreFractureWaiting();
    ProcessDestructionRequests();
    UpdateDebris(step);
    UpdateFragmentCleanup(step);
}

void DestructionSystem::Respawn(float step)
{
    // Copied: a respawn callback may add destructibles.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<DestructibleComponent>();
    for (const Entity entity : entities) {
        auto* destructible = m_World->GetComponent<DestructibleComponent>(entity);
        if (destructible == nullptr || !destructible->isDestroyed || !destructible->canRespawn) {
            continue;
        }
        destructible->respawnTimer -= step;
        if (destructible->respawnTimer > 0.0f) {
            continue;
        }
        destructible->isDestroyed = false;
        // maxHealth can still be unset when the entity was destroyed before a tint pass recorded
        // it. Falling back to 1 keeps the entity from coming back with no health.
        destructible->health = destructible->maxHealth > 0.0f ? destructible->maxHealth : 1.0f;
        destructible->respawnTimer = 0.0f;
        destructible->damageRatio = 0.0f;
        // The colour is put back only if a tint pass saved it; otherwise undamagedColor holds
        // nothing taken from this material.
        if (destructible->undamagedColorCaptured && destructible->damageTint) {
            if (auto* material = m_World->GetComponent<ECS::MaterialComponent>(entity)) {
                material->baseColor = destructible->undamagedColor;
            }
        }
        if (auto* transform = m_World->GetComponent<ECS::TransformComponent>(entity)) {
            transform->visible = true;
        }
        if (destructible->onRespawned) {
            // Runs last and from a copy: the callback may move the component that owns the
            // function, and nothing after it uses the old pointer.
            const auto onRespawned = destructible->onRespawned;
            onRespawned(entity);
        }
    }
}

void DestructionSystem::UpdateDamageTint()
{
    for (const Entity entity : m_World->GetEntitiesWith<DestructibleComponent>()) {
        auto* destructible = m_World->GetComponent<DestructibleComponent>(entity);
        if (destructible == nullptr || destructible->isDestroyed) {
            continue;
        }
        // An entity without a maximum takes its current health as one. This happens even with the
        // tint off, since Respawn reads it too.
        if (destructible->maxHealth <= 0.0f) {
            destructible->maxHealth = destructible->health;
        }
        if (!destructible->damageTint) {
            continue;
        }
        auto* material = m_World->GetComponent<ECS::MaterialComponent>(entity);
        // The colour must be saved before the first blend is written. The blend below starts from
        // this saved colour each time, so repeated updates do not add up.
        if (!destructible->undamagedColorCaptured && material != nullptr) {
            destructible->undamagedColor = material->baseColor;
            destructible->undamagedColorCaptured = true;
        }
        if (destructible->maxHealth <= 0.0f) {
            continue;
        }
        destructible->damageRatio = 1.0f - destructible->health / destructible->maxHealth;
        if (material != nullptr && destructible->undamagedColorCaptured) {
            // Even full damage goes only halfway to damagedColor: at 25 of 100 health the ratio is
            // 0.75 and t is 0.375. The clamp keeps the original colour when health is above the
            // maximum.
            const float t = std::clamp(0.5f * destructible->damageRatio, 0.0f, 1.0f);
            material->baseColor =
                destructible->undamagedColor + (destructible->damagedColor - destructible->undamagedColor) * t;
        }
    }
}

void DestructionSystem::PreFractureWaiting()
{
    // Copied: the cut adds components.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<ECS::FractureConfigComponent>();
    for (const Entity entity : entities) {
        const auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(entity);
        // The entity is offered to PreFracture again on every update until preFractured is set.
        if (config != nullptr && config->preFracture && !config->preFractured) {
            PreFracture(entity);
        }
    }
}

void DestructionSystem::ProcessDestructionRequests()
{
    if (m_PendingRequests.empty()) {
        return;
    }
    // Requests queued while these run (chains, callbacks) wait for the next update.
    const std::vector<DestructionRequest> requests = std::exchange(m_PendingRequests, {});
    for (const DestructionRequest& request : requests) {
        const Entity entity = request.entity;
        if (!m_World->IsValid(entity)) {
            continue;
        }
        auto* destructible = m_World->GetComponent<DestructibleComponent>(entity);
        if (destructible == nullptr || destructible->isDestroyed) {
            continue;
        }
        // Set before the callback, so that damage or destroy calls it makes on this entity return
        // early, and a duplicate request later in the batch is skipped.
        destructible->isDestroyed = true;
        if (destructible->canRespawn) {
            destructible->respawnTimer = destructible->respawnTime;
        }
        if (destructible->onDestroyed) {
            const auto onDestroyed = destructible->onDestroyed;
            onDestroyed(entity);
        }
        // Looked up only now, because onDestroyed may have added components and moved the
        // transform.
        if (auto* transform = m_World->GetComponent<ECS::TransformComponent>(entity)) {
            transform->visible = false;
        }
        const DebrisSettings settings = GetDebrisSettings(entity);
        const auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(entity);
        if (config != nullptr && config->persistentFragments) {
            // Pieces cut ahead of time are preferred; without them the mesh is cut now. Entities
            // that do not ask for persistent fragments get plain debris records instead.
            if (m_PreFragments.contains(entity)) {
                ActivatePreFragments(entity, request.impactPoint, request.force);
            } else {
                SliceIntoFragments(request, settings);
            }
        } else {
            BuildDebris(request, settings);
        }
        if (settings.chainReaction) {
            PropagateChainReaction(request, settings);
        }
    }
}

void DestructionSystem::BuildDebris(const DestructionRequest& request, const DebrisSettings& settings)
{
    std::vector<DebrisPiece> pieces;
    // pieceCount is the raw setting, before a builder clamps it, so the cap keeps a huge value
    // from becoming a huge allocation.
    pieces.reserve(std::min<std::size_t>(settings.pieceCount, 256));
    const std::optional<DebrisSource> source = DebrisSourceOf(request);
    if (!source) {
        return;
    }
    // The builders draw from the one shared generator, so the order of requests and the number of
    // draws each builder makes decide how later debris looks.
    switch (settings.pattern) {
    case FracturePattern::RandomBoxes: BuildRandomBoxDebris(*source, m_Random, pieces); break;
    case FracturePattern::Grid: BuildGridDebris(*source, m_Random, pieces); break;
    case FracturePattern::RadialWedges: BuildRadialWedgeDebris(*source, m_Random, pieces); break;
    case FracturePattern::Shards: BuildShardDebris(*source, m_Random, pieces); break;
    default: break;
    }
    AppendDebris(pieces);
}

void DestructionSystem::AppendDebris(std::vector<DebrisPiece>& pieces)
{
    for (DebrisPiece& piece : pieces) {
        // When the list is full the new pieces are dropped and the old ones stay: with 4090 alive,
        // a batch of 8 adds 6.
        if (m_Debris.size() >= kMaxDebris) {
            return;
        }
        m_Debris.push_back(std::move(piece));
    }
}

void DestructionSystem::PropagateChainReaction(const DestructionRequest& request, const DebrisSettings& settings)
{
    if (m_World == nullptr || request.depth >= kMaxChainDepth) {
        return;
    }
    // With a falloff of 0.5 a direct hit passes on 0.5, then 0.25, and so on down to 0.0156 at
    // depth 6; the next share, 0.0078, is below the cutoff and ends the chain. With a falloff near
    // the 0.99 cap it is the depth limit that ends it.
    const float share = std::clamp(settings.chainFalloff, 0.0f, 0.99f) * request.strength;
    if (share < 0.01f) {
        return;
    }
    const auto* sourceTransform = m_World->GetComponent<ECS::TransformComponent>(request.entity);
    if (sourceTransform == nullptr) {
        return;
    }
    const Vector3 source = sourceTransform->position;
    const float radiusSquared = settings.chainRadius * settings.chainRadius;
    // This loop runs no callbacks and adds no components, so it can walk the World's list without
    // the copy that Respawn takes.
    for (const Entity other : m_World->GetEntitiesWith<DestructibleComponent>()) {
        if (other == request.entity) {
            continue;
        }
        auto* destructible = m_World->GetComponent<DestructibleComponent>(other);
        const auto* transform = m_World->GetComponent<ECS::TransformComponent>(other);
        if (destructible == nullptr || destructible->isDestroyed || transform == nullptr) {
            continue;
        }
        const Vector3 d = transform->position - source;
        const float distanceSquared = d.LengthSquared();
        if (distanceSquared > radiusSquared) {
            continue;
        }
        const float distance = std::sqrt(distanceSquared);
        // A neighbour at the same spot has no direction to be pushed in, so it is thrown straight
        // up instead of dividing by nearly 0.
        const Vector3 direction = distance > 0.001f ? d / distance : Vector3{0.0f, 1.0f, 0.0f};
        // The share is taken directly as health points, at most 0.99 per step, and onDamaged is
        // not called. A destroyOnHit neighbour is queued however small the share is.
        if (!destructible->destroyOnHit) {
            destructible->health -= share;
            if (destructible->health > 0.0f) {
                continue;
            }
        }
        // The batch being processed was already moved out of this list, so each chain step takes
        // effect one update later.
        m_PendingRequests.push_back(DestructionRequest{other, transform->position, direction, settings.speed * share,
                                                       share, request.depth + 1});
    }
}

void DestructionSystem::UpdateDebris(float step)
{
    const float gravity = m_DefaultSettings.gravity;
    std::size_t kept = 0;
    // Live pieces are shifted down over expired ones in a single pass that keeps their order; kept
    // never passes i.
    for (std::size_t i = 0; i < m_Debris.size(); ++i) {
        DebrisPiece& piece = m_Debris[i];
        piece.age += step;
        if (piece.lifetime <= piece.age) {
            continue;
        }
        piece.velocity.y -= gravity * step;
        piece.position += piece.velocity * step;
        // The ground is the plane y = 0. A piece landing at 10 units per second bounces up at 3
        // and keeps 80% of its sideways speed.
        if (piece.position.y < 0.0f) {
            piece.position.y = 0.0f;
            piece.angularVelocity *= 0.5f;
            piece.velocity = {piece.velocity.x * 0.8f, -0.3f * piece.velocity.y, piece.velocity.z * 0.8f};
        }
        // Air drag: a full step of 1/30 s leaves about 98% of the speed. The step cap keeps this
        // factor well above 0.
        piece.velocity *= 1.0f - 0.5f * step;
        // A piece must not be moved onto itself, which could empty its vertex and index lists.
        if (kept != i) {
            m_Debris[kept] = std::move(piece);
        }
        ++kept;
    }
    m_Debris.resize(kept);
}

void DestructionSystem::UpdateFragmentCleanup(float step)
{
    std::deque<FragmentCleanupEntry> kept;
    for (FragmentCleanupEntry& entry : m_FragmentCleanup) {
        // Fragments destroyed elsewhere leave the list here, and an id that is no longer valid
        // never reaches DestroyEntity.
        if (!m_World->IsValid(entry.entity)) {
            continue;
        }
        entry.elapsed += step;
        if (entry.delay > 0.0f && entry.elapsed >= entry.delay) {
            m_World->DestroyEntity(entry.entity);
            continue;
        }
        kept.push_back(entry);
    }
    m_FragmentCleanup = std::move(kept);
}

} // namespace Orvek::Simulation
