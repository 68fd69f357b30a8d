/*
 * Picks cameras from the World's CameraComponent storage by their active flag and priority, either
 * the single best one or all active ones in order. Both functions keep no state between calls and
 * settle ties the same way, so for an unchanged World the first entry of the list is the entity
 * the single query returns.
 */
#include "ECS/CameraQueries.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

Entity FindActiveCameraEntity(World& world)
{
    const std::vector<Entity>& cameras = world.GetEntitiesWith<CameraComponent>();
    int32_t best = std::numeric_limits<int32_t>::min();
    Entity result = kNullEntity;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const CameraComponent* camera = world.GetComponent<CameraComponent>(cameras[i]);
        // Strictly greater: the first of equal priorities wins, and the lowest priority still counts once.
        if (camera != nullptr && camera->isActive && (result == kNullEntity || camera->priority > best)) {
            best = camera->priority;
            result = cameras[i];
        }
    }
    return result;
}

std::vector<Entity> CollectActiveCamerasByPriority(World& world)
{
    const std::vector<Entity>& cameras = world.GetEntitiesWith<CameraComponent>();
    std::vector<std::pair<int32_t, Entity>> active;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const CameraComponent* camera = world.GetComponent<CameraComponent>(cameras[i]);
        if (camera != nullptr && camera->isActive) {
            active.emplace_back(camera->priority, cameras[i]);
        }
    }
    // The sort must be stable: pairs enter in storage order and only the priority is compared.
    // Cameras A, B, C with priorities 5, 10, 5 come out as B, A, C.
    std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Entity> result;
    result.reserve(active.size());
    for (const auto& [priority, entity] : active) {
        result.push_back(entity);
    }
    return result;
}

} // namespace Orvek::ECS
