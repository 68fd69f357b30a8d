/*
 * Moves a camera along waypoint paths stored in components. Play rewinds a path to waypoint 0 and
 * marks it as playing; Update then advances the current segment, eases its progress and writes the
 * pose to the camera and the entity's transform. All progress lives in the component: a negative
 * segmentProgress is a hold counting up to zero, and a value from 0 to 1 is travel towards the
 * next waypoint. Update does nothing until the system is enabled, though Play and Stop still
 * change the component. When several paths play at once, the last one visited sets the final
 * camera pose.
 */
#include "Gameplay/CinematicCameraSystem.h"

#include <algorithm>
#include <vector>

#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Gameplay {

using namespace ECS;

namespace {

// 16 divided by 9. PlaceCamera sets the whole projection along with the pose, so these three
// values replace whatever the camera had before.
constexpr float kAspect = 1.7777778f;
constexpr float kNear = 0.1f;
constexpr float kFar = 1000.0f;

void PlaceCamera(Renderer::RenderCamera& camera, const Math::Vector3& position, const Math::Vector3& lookAt, float fov)
{
    camera.SetPosition(position);
    const Math::Vector3 d = lookAt - position;
    // With the look-at point on top of the position there is no direction to face, so the camera
    // keeps its former orientation. The limit is on the squared length: 1e-12 stands for a
    // distance of 1e-6.
    if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-12f) {
        camera.SetLookAt(position, lookAt, Math::Vector3(0.0f, 1.0f, 0.0f));
    }
    camera.SetPerspective(fov, kAspect, kNear, kFar);
}

} // namespace

// Does not clamp t, so the caller keeps it within [0, 1]; Update caps it at 1 before calling.
float CinematicEase(unsigned easing, float t)
{
    switch (easing) {
    case 0: return t;
    case 1: return t * t;
    case 2: return 1.0f - (1.0f - t) * (1.0f - t);
    // Step: the pose stays at the segment's start and jumps when the segment ends.
    case 4: return t >= 1.0f ? 1.0f : 0.0f;
    // Code 3 and unknown codes ease in and out: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    default: return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
    }
}

void CinematicCameraSystem::Play(World* world, Entity entity)
{
    auto* path = world != nullptr ? world->GetComponent<CinematicCameraComponent>(entity) : nullptr;
    if (path == nullptr || path->waypoints.size() < 2) {
        return;
    }
    path->playing = true;
    path->currentWaypoint = 0;
    path->segmentProgress = 0.0f;
    path->elapsedTime = 0.0f;
    path->finished = false;
}

void CinematicCameraSystem::Stop(World* world, Entity entity)
{
    auto* path = world != nullptr ? world->GetComponent<CinematicCameraComponent>(entity) : nullptr;
    if (path == nullptr) {
        return;
    }
    path->playing = false;
    path->currentWaypoint = 0;
    path->segmentProgress = 0.0f;
}

bool CinematicCameraSystem::IsPlaying(World* world) const
{
    if (world == nullptr) {
        return false;
    }
    for (const Entity e : world->GetEntitiesWith<CinematicCameraComponent>()) {
        if (const auto* path = world->GetComponent<CinematicCameraComponent>(e); path != nullptr && path->playing) {
            return true;
        }
    }
    return false;
}

void CinematicCameraSystem::PlayAutoPlayPaths(World* world)
{
    if (world == nullptr) {
        return;
    }
    const std::vector<Entity> entities = world->GetEntitiesWith<CinematicCameraComponent>();
    for (const Entity e : entities) {
        if (const auto* path = world->GetComponent<CinematicCameraComponent>(e); path != nullptr && path->autoPlay) {
            Play(world, e);
        }
    }
}

void CinematicCameraSystem::Update(World* world, Renderer::RenderCamera* camera, float dt)
{
    if (!m_Enabled || world == nullptr) {
        return;
    }
    const std::vector<Entity> entities = world->GetEntitiesWith<CinematicCameraComponent>();
    for (const Entity e : entities) {
        auto* path = world->GetComponent<CinematicCameraComponent>(e);
        if (path == nullptr || !path->playing || path->waypoints.size() < 2) {
            continue;
        }
        const auto count = static_cast<int32_t>(path->waypoints.size());
        if (path->currentWaypoint < 0) {
            path->currentWaypoint = 0;
        }
        // Keeps the index valid if the waypoint list became shorter while the path was playing.
        const int32_t i = std::min(path->currentWaypoint, count - 1);
        const CinematicWaypoint& from = path->waypoints[static_cast<std::size_t>(i)];
        // The hold comes first, so the last waypoint is held too before the path ends or loops.
        if (path->segmentProgress < 0.0f) {
            // A hold time of 2 was stored as -2, so with dt = 0.5 the hold lasts four updates.
            path->segmentProgress += dt;
            if (path->segmentProgress >= 0.0f) {
                path->segmentProgress = 0.0f;
            }
            if (camera != nullptr) {
                PlaceCamera(*camera, from.position, from.lookAt, from.fov);
            }
            continue;
        }
        // Reached once the last waypoint's hold is over. A loop restarts at waypoint 0 without
        // travelling back to it.
        if (i >= count - 1) {
            if (path->loop) {
                path->currentWaypoint = 0;
                path->segmentProgress = 0.0f;
                path->elapsedTime = 0.0f;
            } else {
                path->playing = false;
                path->finished = true;
            }
            continue;
        }
        const CinematicWaypoint& next = path->waypoints[static_cast<std::size_t>(i) + 1];
        // Duration and easing come from the waypoint being approached. The small substitute avoids
        // a division by zero and makes the segment finish almost at once.
        const float duration = next.duration > 0.0f ? next.duration : 0.001f;
        path->segmentProgress += dt / duration;
        path->elapsedTime += dt;
        float t = path->segmentProgress;
        // Time beyond the segment's end is dropped, and t = 1 lands the camera exactly on the
        // waypoint before a hold begins.
        if (t >= 1.0f) {
            path->currentWaypoint = i + 1;
            path->segmentProgress = next.holdTime > 0.0f ? -next.holdTime : 0.0f;
            t = 1.0f;
        }
        const float eased = CinematicEase(next.easing, t);
        const Math::Vector3 position = Math::Lerp(from.position, next.position, eased);
        const Math::Vector3 lookAt = Math::Lerp(from.lookAt, next.lookAt, eased);
        const float fov = from.fov + (next.fov - from.fov) * eased;
        if (camera != nullptr) {
            PlaceCamera(*camera, position, lookAt, fov);
        }
        if (auto* transform = world->GetComponent<TransformComponent>(e)) {
            transform->position = position;
        }
    }
}

} // namespace Orvek::Gameplay
