/*
 * Turns the active cameras into viewport records for split screen, and returns an empty list when
 * one full-screen view is enough.
 */
#include "SplitScreenViewports.h"

#include "ECS/CameraQueries.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"

std::vector<Orvek::ECS::ViewportRecord> CollectSplitScreenViewports(Orvek::ECS::World& world)
{
    using namespace Orvek::ECS;
    std::vector<ViewportRecord> records;
    const std::vector<Entity> cameras = CollectActiveCamerasByPriority(world);
    if (cameras.size() < 2) {
        return records;
    }
    bool split = false;
    for (const Entity entity : cameras) {
        const CameraComponent* camera = world.GetComponent<CameraComponent>(entity);
        if (camera == nullptr) {
            continue;
        }
        // Compared exactly with the full-screen rectangle 0, 0, 1, 1. This runs before the cap, so
        // a camera that gets no record still counts: if only the fifth camera is 0.5 wide, split
        // is set and the first four records are returned.
        split = split || camera->viewportX != 0.0f || camera->viewportY != 0.0f || camera->viewportWidth != 1.0f ||
                camera->viewportHeight != 1.0f;
        if (records.size() < SplitScreenViews::kMaxViews) {
            records.push_back(
                {entity, camera->viewportX, camera->viewportY, camera->viewportWidth, camera->viewportHeight});
        }
    }
    if (!split) {
        records.clear();
    }
    return records;
}
