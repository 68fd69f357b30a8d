// The tether steps of the flower system: set-up, integration, joint tracking and breaking, freed parts and
// landings.
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Simulation/FlowerSystem.h"
#include "Simulation/WindSystem.h"

namespace Orvek::ECS {

using Math::Vector3;

namespace {

// Tracking runs at a fixed rate whatever the frame time, so the break rules do not depend on it.
constexpr float kTrackingStep = 1.0f / 60.0f;

/// The tether pool's entities and components side by side, in dense order; empty without a pool.
struct TetherRows {
    // Both spans look into the pool's own storage, and index i means the same part in each. They
    // hold only as long as no tether is added or removed.
    std::span<const Entity> entities;
    std::span<TetherComponent> tethers;
};

TetherRows TethersOf(World& world)
{
    ComponentPool<TetherComponent>* pool = world.FindPool<TetherComponent>();
    if (pool == nullptr) {
        return {};
    }
    return {pool->GetEntities(), pool->GetComponents()};
}

// A directly connected entity takes precedence over the stem. The stem still receives the count
// and supplies the ground level, whatever the part hangs from.
Entity AnchorOf(const TetherComponent& tether)
{
    return tether.connectedEntity != kNullEntity ? tether.connectedEntity : tether.stemEntity;
}

/// The entity's T from a pool found once per step, or null. The steps run inside the update's hold of the World's
/// lock and add or remove no component while they walk, so the pool stays put; a locked lookup per part would
/// cost more than the part's arithmetic.
template <typename T>
T* PooledComponent(ComponentPool<T>* pool, Entity entity)
{
    return pool != nullptr ? pool->Get(entity) : nullptr;
}

/// The anchor point (the anchor's position plus the unrotated offset), or null when the anchor has no transform.
bool AnchorPoint(ComponentPool<TransformComponent>* transforms, const TetherComponent& tether, Vector3& point)
{
    const auto* anchor = PooledComponent(transforms, AnchorOf(tether));
    if (anchor == nullptr) {
        return false;
    }
    point = anchor->position + tether.attachLocalPos;
    return true;
}

/// Stretch beyond the rest length as a share of maxDistance, 0 to 1. A limit of 0 or less counts any stretch as
/// full and none as slack, where the plain quotient would give NaN or a negative share.
float StretchRatio(float stretch, float maxDistance)
{
    // Slack is tested before the limit, so an unstretched tether gives 0 even with a limit of 0; a
    // NaN stretch gives 0 as well. With a limit of 2, a stretch of 0.5 gives 0.25 and a stretch of
    // 3 gives 1.
    if (!(stretch > 0.0f)) {
        return 0.0f;
    }
    if (!(maxDistance > 0.0f)) {
        return 1.0f;
    }
    const float ratio = stretch / maxDistance;
    return ratio < 1.0f ? ratio : 1.0f;
}

Vector3 PartColour(World& world, Entity entity)
{
    // A part without a material counts as white, so its events and particles still have a colour.
    const auto* material = world.GetComponent<MaterialComponent>(entity);
    return material != nullptr ? material->baseColor : Vector3{1.0f, 1.0f, 1.0f};
}

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

} // namespace

void FlowerSystem::SetupTethers()
{
    if (m_TethersSetUp) {
        return;
    }
    // Once per World, whatever the outcome: tethers that come later stay untracked.
    m_TethersSetUp = true;
    const TetherRows rows = TethersOf(*m_World);
    auto* transforms = m_World->FindPool<TransformComponent>();
    for (std::size_t i = 0; i < rows.entities.size(); ++i) {
        TetherComponent& tether = rows.tethers[i];
        const auto* body = PooledComponent(transforms, rows.entities[i]);
        Vector3 anchor;
        // Skipped tethers are not marked as initialised here, and both integration and tracking
        // pass over a tether without that mark.
        if (tether.broken || body == nullptr || !AnchorPoint(transforms, tether, anchor)) {
            continue;
        }
        const Vector3 position = body->position;
        const float length = (position - anchor).Length();
        // A part sitting on its anchor gets a rest length of 0.1, so it has some slack before the
        // spring acts.
        tether.restLength = length < 0.01f ? 0.1f : length;
        // The break point lies 30 percent of the way from the part to the anchor: with the part at
        // height 0 and the anchor at height 1, it is at 0.3.
        tether.breakPoint = position + (anchor - position) * 0.3f;
        // The previous values start at the present ones, so the first tracking step measures only
        // the movement made since set-up and not a jump from stale data.
        tether.previousOwnPosition = position;
        tether.previousConnectedPosition = anchor;
        tether.previousOffset = position - anchor;
        tether.ownTravel = 0.0f;
        tether.relativeTravel = 0.0f;
        tether.timeSinceArmed = 0.0f;
        tether.initialised = true;
    }
}

// Builds the new velocity in a fixed order, with spring, drag, hand and wind, and then moves the
// part with that new velocity. The hand comes after the spring so that it can override the pull,
// and the wind comes last so that it also reaches a held part.
void FlowerSystem::IntegrateTethers(float dt)
{
    if (!(dt > 0.0f)) {
        return;
    }
    const Math::Vector4 wind = m_Wind != nullptr ? m_Wind->GetWind() : Math::Vector4{};
    const TetherRows rows = TethersOf(*m_World);
    auto* transforms = m_World->FindPool<TransformComponent>();
    auto* grabbables = m_World->FindPool<GrabbableComponent>();
    for (std::size_t i = 0; i < rows.entities.size(); ++i) {
        TetherComponent& tether = rows.tethers[i];
        if (!tether.initialised || tether.broken) {
            continue;
        }
        const Entity entity = rows.entities[i];
        auto* body = PooledComponent(transforms, entity);
        if (body == nullptr) {
            continue;
        }
        const Vector3 position = body->position;
        Vector3 v = tether.endVelocity;

        Vector3 anchor;
        if (AnchorPoint(transforms, tether, anchor)) {
            const Vector3 toAnchor = anchor - position;
            const float length = toAnchor.Length();
            // The spring acts only beyond the rest length; a shorter tether is slack and does not
            // push.
            const float stretch = length - tether.restLength;
            // A mass of 0 or less would turn any pull into an infinite speed.
            if (length > 0.001f && stretch > 0.0f && tether.autoMass > 0.0f) {
                const float u = StretchRatio(stretch, tether.maxDistance);
                const Vector3 n = toAnchor / length;
                // Stiffness and damping grow with the stretch, between their two scales: with
                // scales 1 and 3 and a share of 0.25 the spring constant is multiplied by 1.5.
                const float k = (tether.stiffnessScaleMin + (tether.stiffnessScaleMax - tether.stiffnessScaleMin) * u) *
                                tether.autoSpringK;
                const float c = (tether.dampingScaleMin + (tether.dampingScaleMax - tether.dampingScaleMin) * u) *
                                tether.autoDamping;
                float force = k * stretch + c * n.Dot(v);
                force = force < tether.driveMaxForce ? force : tether.driveMaxForce;
                if (force > 0.0f) {
                    v += n * (force / tether.autoMass * dt);
                }
            }
            // Drag removes a share of the speed. The floor at 0 matters for long steps: a drag of
            // 4 over 0.5 seconds would give -1 and turn the part round.
            const float keep = 1.0f - dt * tether.autoDrag;
            v *= keep > 0.0f ? keep : 0.0f;
        }

        const auto* grabbable = PooledComponent(grabbables, entity);
        if (grabbable != nullptr && grabbable->isGrabbed) {
            const Vector3 toTarget = grabbable->grabTarget - position;
            const float distance = toTarget.Length();
            // Within this distance there is no reliable direction to divide out, so the part keeps
            // the velocity it has.
            if (distance > 0.001f) {
                // The wanted speed grows with the distance to the target up to maxSpeed: at
                // distance 2 with a grabSpring of 10 and a maxSpeed of 8 it is 8.
                const float speed = std::fmin(grabbable->maxSpeed, distance * grabbable->grabSpring);
                // The exponential makes the share taken over depend on elapsed time, not on the
                // number of steps: a grabDamper of 10 over 0.1 seconds gives 0.63, and the share
                // stays below 1 for ordinary positive values.
                const float blend = 1.0f - std::exp(-grabbable->grabDamper * dt);
                v = toTarget / distance * speed * blend + v * (1.0f - blend);
            }
        }

        // Parts that cannot be grabbed sway with a fixed 0.15; a scale of 0 shields a part from
        // the wind.
        const float sway = grabbable != nullptr ? grabbable->windSwayScale : 0.15f;
        if (m_Wind != nullptr && sway > 0.0f) {
            // Higher parts catch more wind: height 1 gives a factor of 0.5, anything from 2 up
            // gives 1, and anything up to 0.2 gives 0.1.
            const float height = Clamp(0.5f * position.y, 0.1f, 1.0f);
            const float q = std::sin(0.3f * position.z + 0.5f * position.x + 2.0f * wind.w) * height * sway * dt;
            v += Vector3{wind.x, wind.y, wind.z} * q;
        }

        // A NaN or infinite velocity would be written into the position and stay there through all
        // later updates, so the part is stopped instead.
        if (!Math::IsFinite(v)) {
            v = {};
        }
        tether.endVelocity = v;
        body->position = position + v * dt;
    }
}

void FlowerSystem::UpdateJointTracking()
{
    m_BreakEvents.clear();
    const TetherRows rows = TethersOf(*m_World);
    auto* transforms = m_World->FindPool<TransformComponent>();
    for (std::size_t i = 0; i < rows.entities.size(); ++i) {
        TetherComponent& tether = rows.tethers[i];
        if (!tether.initialised || tether.broken) {
            continue;
        }
        const Entity entity = rows.entities[i];
        const auto* body = PooledComponent(transforms, entity);
        if (body == nullptr) {
            continue;
        }
        const Entity anchorEntity = AnchorOf(tether);
        if (anchorEntity == kNullEntity || !m_World->IsValid(anchorEntity)) {
            // Nothing to hang from: the part simply drops, without a kick, a count or a burst.
            tether.broken = true;
            continue;
        }
        Vector3 anchor;
        // An anchor that exists but has no transform leaves the tether intact and unmeasured for
        // this update.
        if (!AnchorPoint(transforms, tether, anchor)) {
            continue;
        }
        const Vector3 position = body->position;
        const Vector3 offset = position - anchor;
        const float length = offset.Length();
        tether.breakPoint = position + (anchor - position) * 0.3f;
        tether.stretchRatio = StretchRatio(length - tether.restLength, tether.maxDistance);

        const Vector3 ownStep = position - tether.previousOwnPosition;
        const float step = ownStep.Length();
        // The travel sums add path length, not displacement: moving 0.2 out and 0.2 back adds 0.4.
        // They grow from set-up on, including the time before the tether is armed.
        tether.ownTravel += step;
        tether.relativeTravel += (offset - tether.previousOffset).Length();
        const float ownSpeed = step / kTrackingStep;
        // The anchor's own step is subtracted, so a part carried along evenly by a swaying stem
        // has almost no relative speed although its own speed may be high.
        const float relativeSpeed = (ownStep - (anchor - tether.previousConnectedPosition)).Length() / kTrackingStep;
        // The previous values are stored before the arming test below; otherwise the first armed
        // update would compare with the position at set-up and could read a huge speed.
        tether.previousOwnPosition = position;
        tether.previousOffset = offset;
        tether.previousConnectedPosition = anchor;
        tether.timeSinceArmed += kTrackingStep;
        if (tether.timeSinceArmed < tether.armDelay) {
            continue;
        }

        const float ratio = tether.stretchRatio;
        // Any one rule is enough. The last one is a hard limit on length: a rest length of 0.5
        // with a maxDistance of 1 breaks beyond 1.5.
        bool breaks = tether.relativeTravel > tether.relativeTravelThreshold ||
                      tether.ownTravel > tether.absoluteTravelThreshold || ownSpeed > tether.ownSpeedThreshold ||
                      relativeSpeed > tether.relativeSpeedThreshold || length > tether.restLength + tether.maxDistance;
        // The stretch must last without a gap, since a single update below the ratio resets the
        // timer. A sustainedStretchTime of 0.1 needs about six updates in a row.
        if (ratio >= tether.sustainedStretchRatio) {
            tether.sustainedStretchTimer += kTrackingStep;
            breaks = breaks || tether.sustainedStretchTimer >= tether.sustainedStretchTime;
        } else {
            tether.sustainedStretchTimer = 0.0f;
        }
        // Arming remembers that the tether was taut. With snapArmRatio 0.8 and snapReleaseRatio
        // 0.3, a ratio that goes from 0.9 to 0.2 breaks it, while one that eases from 0.9 to 0.5
        // does not.
        if (ratio >= tether.snapArmRatio) {
            tether.snapArmed = true;
        }
        // Snapping back after being taut breaks too, even when the tension has already fallen to nothing.
        breaks = breaks || (tether.snapArmed && ratio < tether.snapReleaseRatio);
        // Disarming comes after the release test; done earlier, it would hide a tether that goes
        // from taut to slack within one update.
        if (ratio < 0.05f) {
            tether.snapArmed = false;
        }
        // One break per update; another tether that meets the rules is tested again next update.
        if (!breaks || !m_BreakEvents.empty()) {
            continue;
        }
        tether.broken = true;
        tether.breakReported = true;
        const Vector3 away = position - anchor;
        const float awayLength = away.Length();
        // A part exactly on its anchor has no direction away from it and is sent straight up.
        const Vector3 direction = awayLength > 1e-6f ? away / awayLength : Vector3{0.0f, 1.0f, 0.0f};
        // The kick replaces the old velocity: 3 units per second away from the anchor when slack,
        // 8 at full stretch, plus 2 upwards in both cases.
        tether.endVelocity = direction * (5.0f * ratio + 3.0f) + Vector3{0.0f, 2.0f, 0.0f};
        if (auto* grabbable = m_World->GetComponent<GrabbableComponent>(entity)) {
            // The grab itself is kept. Together with isGrabbed this flag makes UpdateDetachedParts
            // place the part at the cursor instead of letting it fall.
            grabbable->detached = true;
        }
        const auto* tags = m_World->GetComponent<TagComponent>(entity);
        m_BreakEvents.push_back({entity, tether.breakPoint, position, PartColour(*m_World, entity), tether.stemEntity,
                                 tags != nullptr && tags->HasTag("withered"),
                                 tags != nullptr && tags->HasTag("healthy")});
    }

    for (const TetherBreakEvent& event : m_BreakEvents) {
        // The particle settings come from the stem, not from the part. The burst appears even when
        // the stem has no FlowerStemComponent to count the break on.
        SpawnBreakParticles(event.breakPoint, event.bodyPosition, event.colour,
                            m_World->GetComponent<FlowerParticleConfigComponent>(event.stemEntity));
        if (auto* stem = m_World->GetComponent<FlowerStemComponent>(event.stemEntity)) {
            ++stem->pluckedCount;
            // A part tagged both ways counts as withered; one tagged neither way raises only the
            // plucked count.
            if (event.withered) {
                ++stem->witheredCount;
            } else if (event.healthy) {
                ++stem->healthyCount;
            }
        }
        ORVEK_LOG_INFO(EDITOR, "Tether broken for entity %llu", static_cast<unsigned long long>(event.entity));
    }
}

// Moves the parts whose tether is broken, including those that lost their anchor; IntegrateTethers
// leaves them alone, so no part is moved by both steps.
void FlowerSystem::UpdateDetachedParts(float dt)
{
    const TetherRows rows = TethersOf(*m_World);
    for (std::size_t i = 0; i < rows.entities.size(); ++i) {
        TetherComponent& tether = rows.tethers[i];
        if (!tether.broken) {
            continue;
        }
        const Entity entity = rows.entities[i];
        auto* transform = m_World->GetComponent<TransformComponent>(entity);
        if (transform == nullptr) {
            continue;
        }
        const auto* grabbable = m_World->GetComponent<GrabbableComponent>(entity);
        if (grabbable != nullptr && grabbable->isGrabbed && grabbable->detached) {
            // A freed part in the hand follows the cursor exactly.
            transform->position = grabbable->grabTarget;
        } else if (transform->visible) {
            // Gravity changes the speed before the move: an upward 2 over 0.1 seconds becomes
            // 1.019, and the part rises by 0.1019.
            tether.endVelocity.y -= 9.81f * dt;
            transform->position += tether.endVelocity * dt;
        }
    }
}

void FlowerSystem::HandleGroundImpacts()
{
    m_ImpactEvents.clear();
    const TetherRows rows = TethersOf(*m_World);
    for (std::size_t i = 0; i < rows.entities.size(); ++i) {
        TetherComponent& tether = rows.tethers[i];
        if (!tether.broken) {
            continue;
        }
        const Entity entity = rows.entities[i];
        const auto* grabbable = m_World->GetComponent<GrabbableComponent>(entity);
        auto* transform = m_World->GetComponent<TransformComponent>(entity);
        // Visibility doubles as the mark for "not landed yet", so a part that has landed is not
        // reported again. A held part may be dragged below the ground without landing; it lands
        // once it is let go.
        if ((grabbable != nullptr && grabbable->isGrabbed) || transform == nullptr || !transform->visible) {
            continue;
        }
        const auto* stem =
            tether.stemEntity != kNullEntity ? m_World->GetComponent<FlowerStemComponent>(tether.stemEntity) : nullptr;
        // A part without a stem lands at height 0.
        const float ground = stem != nullptr ? stem->groundLevel : 0.0f;
        if (transform->position.y <= ground) {
            // The height is set before the event is recorded, so the splash and the puffs start on
            // the ground even if the part fell past it in this step.
            transform->position.y = ground;
            tether.endVelocity = {};
            m_ImpactEvents.push_back({entity, transform->position, PartColour(*m_World, entity)});
        }
    }
    for (const GroundImpactEvent& event : m_ImpactEvents) {
        // The event carries no stem, so it is looked up again through the part's tether to find
        // the particle settings.
        const auto* tether = m_World->GetComponent<TetherComponent>(event.entity);
        const Entity stem = tether != nullptr ? tether->stemEntity : kNullEntity;
        SpawnLandingSplash(event.position, event.colour, m_World->GetComponent<FlowerParticleConfigComponent>(stem));
        if (auto* transform = m_World->GetComponent<TransformComponent>(event.entity)) {
            // Hiding the part ends its fall: from the next update on, both UpdateDetachedParts and
            // the landing test pass over it.
            transform->visible = false;
        }
        SpawnImpactParticles(event.position, event.colour);
    }
}

} // namespace Orvek::ECS
