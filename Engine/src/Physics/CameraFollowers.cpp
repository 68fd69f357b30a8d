// The last steps of the controller frame: followers glide after their targets, lookers turn towards theirs,
// and 2D cameras follow with dead zone, look-ahead, framing, bounds, shake and zoom.
#include <algorithm>
#include <cmath>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerSystem.h"

namespace Orvek::Physics {

using namespace ECS;
using Math::Quaternion;
using Math::Vector2;
using Math::Vector3;
using Motion::kDegToRad;
using Motion::SmoothFactor;

namespace {

/// The followed entity's velocity on the x/y plane: its rigid body's, else a 2D controller's, else zero.
Vector2 TargetVelocity(World& world, Entity target)
{
    // The order decides, not the size of the velocity: an entity with a rigid body at rest yields
    // zero even when one of its controllers holds a speed.
    if (const auto* body = world.GetComponent<RigidbodyComponent>(target)) {
        return {body->velocity.x, body->velocity.y};
    }
    if (const auto* platformer = world.GetComponent<Platformer2DController>(target)) {
        return {platformer->velocity.x, platformer->velocity.y};
    }
    if (const auto* topDown = world.GetComponent<TopDown2DController>(target)) {
        return {topDown->velocity.x, topDown->velocity.y};
    }
    return {};
}

/// Into [low, high], the upper bound first when above it, as the confinement rectangle is applied.
float Confine(float value, float low, float high)
{
    if (value > high) {
        return high;
    }
    return value < low ? low : value;
}

} // namespace

// Each call closes the share 1 - exp(-moveSpeed * dt) of the gap to target plus offset, so the
// glide slows near its goal without passing it: at moveSpeed 5 and dt 0.1 the share is 0.39, and a
// gap of 10 shrinks by 3.9. A negative or non-finite speed gives a share of 0 and the follower
// stays.
void ControllerSystem::UpdateFollowers(float dt)
{
    World& world = *m_World;
    for (const Entity entity : world.GetEntitiesWith<FollowTargetComponent>()) {
        const auto* follow = world.GetComponent<FollowTargetComponent>(entity);
        auto* transform = world.GetComponent<TransformComponent>(entity);
        if (follow == nullptr || transform == nullptr || follow->target == kNullEntity) {
            continue;
        }
        const auto* target = world.GetComponent<TransformComponent>(follow->target);
        if (target == nullptr) {
            continue;
        }
        const Vector3 next = transform->position + (target->position + follow->offset - transform->position) *
                                                       SmoothFactor(follow->moveSpeed, dt);
        // The next step starts from this position, so a stored NaN would never leave it; the old
        // position stays instead.
        if (Motion::IsFinite(next)) {
            transform->position = next;
        }
    }
}

// The goal rotation points the entity's -z axis at a world point or at the target entity, without
// roll; useWorldTarget wins when both are set. The limits clamp the pitch only.
void ControllerSystem::UpdateLookers(float dt)
{
    World& world = *m_World;
    for (const Entity entity : world.GetEntitiesWith<LookAtTargetComponent>()) {
        const auto* look = world.GetComponent<LookAtTargetComponent>(entity);
        auto* transform = world.GetComponent<TransformComponent>(entity);
        if (look == nullptr || transform == nullptr) {
            continue;
        }
        Vector3 point;
        if (look->useWorldTarget) {
            point = look->worldTarget;
        } else if (look->target != kNullEntity) {
            const auto* target = world.GetComponent<TransformComponent>(look->target);
            if (target == nullptr) {
                continue;
            }
            point = target->position;
        } else {
            continue;
        }
        const Vector3 d = point - transform->position;
        const float distance = d.Length();
        // Too close there is no direction to divide out; the negated test also catches NaN, which
        // fails the comparison.
        if (!(distance >= 0.001f) || !std::isfinite(distance)) {
            continue;
        }
        const Vector3 n = d / distance;
        // The pitch that turns (0, 0, -1) up towards a target above: rotating by +pitch about x raises the view.
        const float low = look->minPitch * kDegToRad;
        const float high = look->maxPitch * kDegToRad;
        // The upper limit is applied last, so maxPitch wins when the two cross.
        const float pitch = std::min(std::max(std::asin(std::clamp(n.y, -1.0f, 1.0f)), low), high);
        // Yaw 0 looks along -z: a target along +x gives atan2(-1, 0), a turn of -90 degrees about
        // y.
        const float yaw = std::atan2(-n.x, -n.z);
        const float sp = std::sin(pitch / 2.0f);
        const float cp = std::cos(pitch / 2.0f);
        const float sy = std::sin(yaw / 2.0f);
        const float cy = std::cos(yaw / 2.0f);
        // Yaw about y times pitch about x, pitch applied first, written out as x, y, z, w; the
        // other order would tilt the horizon.
        const Quaternion q{sp * cy, cp * sy, -sp * sy, cp * cy};
        const Quaternion next =
            look->instant ? q : Math::Slerp(transform->rotation, q, SmoothFactor(look->rotationSpeed * kDegToRad, dt));
        if (Motion::IsFinite(next)) {
            transform->rotation = next;
        }
    }
}

// The order of the steps matters: the dead zone acts on the focus after look-ahead and offset, the
// bounds hold the smoothed position, and the shake comes after the bounds, so it may push the view
// past them.
void ControllerSystem::UpdateCameras2D(float dt)
{
    World& world = *m_World;
    for (const Entity entity : world.GetEntitiesWith<Camera2DBoundsComponent>()) {
        auto* c = world.GetComponent<Camera2DBoundsComponent>(entity);
        auto* transform = world.GetComponent<TransformComponent>(entity);
        if (c == nullptr || transform == nullptr || c->followTarget == kNullEntity) {
            continue;
        }
        const auto* target = world.GetComponent<TransformComponent>(c->followTarget);
        if (target == nullptr) {
            continue;
        }
        auto* lens = world.GetComponent<CameraComponent>(entity);
        Vector2 focus{target->position.x, target->position.y};

        // The focus becomes the middle of the box around the targets, not their mean: targets at x
        // 0, 2 and 10 give 5, not 4. Extras that are null or have no transform are left out.
        if (!c->additionalTargets.empty()) {
            Vector2 low = focus;
            Vector2 high = focus;
            for (const Entity extra : c->additionalTargets) {
                const auto* other = extra != kNullEntity ? world.GetComponent<TransformComponent>(extra) : nullptr;
                if (other == nullptr) {
                    continue;
                }
                low = {std::min(low.x, other->position.x), std::min(low.y, other->position.y)};
                high = {std::max(high.x, other->position.x), std::max(high.y, other->position.y)};
            }
            focus = {(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f};
            if (c->autoZoomToFitTargets && lens != nullptr && lens->orthoSize > 0.01f) {
                // Padding counts on both sides, hence twice. The half height needed is the larger
                // of the two axes: a box 30 by 4 with padding 1 needs 16 / 1.78 = 9 for its width
                // and 3 for its height, so 9.
                const float pad = 2.0f * c->multiTargetPadding;
                // A fixed 16:9 frame, not the window's.
                const float need =
                    std::max({(high.x - low.x + pad) * 0.5f / 1.7777778f, (high.y - low.y + pad) * 0.5f, 0.1f});
                c->targetZoom = std::min(std::max(lens->orthoSize / need, c->minZoom), c->maxZoom);
            }
        }

        if (c->lookAheadDistance > 0.0f) {
            const Vector2 v = TargetVelocity(world, c->followTarget);
            const float keep = 1.0f - SmoothFactor(c->lookAheadSmoothing, dt);
            const float speed = std::sqrt(v.x * v.x + v.y * v.y);
            // Almost no speed gives no steady direction, so the offset fades towards zero instead.
            if (speed <= 0.1f) {
                c->lookAheadOffset = {c->lookAheadOffset.x * keep, c->lookAheadOffset.y * keep};
            } else if (std::isfinite(speed)) {
                // The velocity gives only the direction: (3, 4) with a distance of 2 wants (1.2,
                // 1.6), however fast the target moves.
                const Vector2 wanted{v.x / speed * c->lookAheadDistance, v.y / speed * c->lookAheadDistance};
                c->lookAheadOffset = {c->lookAheadOffset.x + (wanted.x - c->lookAheadOffset.x) * (1.0f - keep),
                                      c->lookAheadOffset.y + (wanted.y - c->lookAheadOffset.y) * (1.0f - keep)};
            }
            focus = {focus.x + c->lookAheadOffset.x, focus.y + c->lookAheadOffset.y};
        }
        focus = {focus.x + c->followOffset.x, focus.y + c->followOffset.y};

        Vector3 cam = transform->position;
        const float hx = c->deadZoneSize.x / 2.0f;
        const float hy = c->deadZoneSize.y / 2.0f;
        Vector2 desired = focus;
        if (hx > 0.0f || hy > 0.0f) {
            // Moves the camera just far enough to put the focus back on the zone's edge: with half
            // 1, camera 0 and focus 3 the result is 2. A half of 0 yields the focus itself, so one
            // axis may have a zone and the other none.
            const auto axis = [](float f, float current, float half) {
                if (f - current > half) {
                    return f - half;
                }
                return f - current < -half ? f + half : current;
            };
            desired = {axis(focus.x, cam.x, hx), axis(focus.y, cam.y, hy)};
        }
        const float follow = SmoothFactor(c->followSmoothing, dt);
        cam.x += (desired.x - cam.x) * follow;
        cam.y += (desired.y - cam.y) * follow;

        // The limits hold the camera's centre; the lens size plays no part. Bounds 0 to 100 with
        // padding 10 leave 10 to 90.
        if (c->useBounds) {
            cam.x = Confine(cam.x, c->minBounds.x + c->boundsPadding, c->maxBounds.x - c->boundsPadding);
            cam.y = Confine(cam.y, c->minBounds.y + c->boundsPadding, c->maxBounds.y - c->boundsPadding);
        }

        if (c->shakeTimeLeft > 0.0f) {
            // Counts down even with shake disabled in the options, so a shake does not wait there
            // to resume later.
            c->shakeTimeLeft -= dt;
            if (!m_Options.disableScreenShake) {
                c->shakeTime += dt;
                const float fade = std::max(c->shakeTimeLeft / (c->shakeTimeLeft + dt), 0.0f);
                const float phase = c->shakeTime * c->shakeFrequency;
                cam.x += std::sin(6.28f * phase) * c->shakeIntensity * fade;
                cam.y += std::cos(4.17f * phase) * c->shakeIntensity * fade;
            }
        }
        if (std::isfinite(cam.x) && std::isfinite(cam.y)) {
            transform->position = cam;
        }

        float zoom = c->targetZoom;
        if (c->zoomSmoothing > 0.0f) {
            zoom = c->currentZoom + (c->targetZoom - c->currentZoom) * SmoothFactor(c->zoomSmoothing, dt);
        }
        // maxZoom is applied last and wins over both lower limits.
        zoom = std::min(std::max(zoom, std::max(0.01f, c->minZoom)), c->maxZoom);
        if (std::isfinite(zoom)) {
            c->currentZoom = zoom;
        }
        if (lens != nullptr && lens->projectionType == 1) {
            // The size at zoom 1 is captured once; dividing the current orthoSize instead would
            // compound the zoom frame by frame. A base of 5 at zoom 2 gives 2.5.
            if (c->baseOrthoSize <= 0.0f) {
                c->baseOrthoSize = lens->orthoSize;
            }
            if (c->currentZoom > 0.01f) {
                lens->orthoSize = c->baseOrthoSize / c->currentZoom;
            }
        }
    }
}

} // namespace Orvek::Physics
