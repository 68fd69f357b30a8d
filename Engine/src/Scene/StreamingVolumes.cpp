/*
 * Turns the streaming volumes placed in a World into chunks of the StreamingManager. Each volume's
 * chunkId is looked up among the SceneManager's scenes, and the scene found supplies the path the
 * chunk needs.
 */
#include "Scene/StreamingVolumes.h"

#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/StreamingComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Scene/LevelStreaming.h"
#include "Scene/SceneManager.h"

namespace Orvek::Scene {

std::size_t RegisterStreamingVolumes(ECS::World& world, const SceneManager& scenes, StreamingManager& streaming)
{
    std::size_t registered = 0;
    // A copy: registering touches nothing of the World, but the list must not move under the loop either.
    const std::vector<ECS::Entity> volumes = world.GetEntitiesWith<StreamingVolumeComponent>();
    for (const ECS::Entity entity : volumes) {
        const StreamingVolumeComponent* volume = world.GetComponent<StreamingVolumeComponent>(entity);
        // The entity list is a snapshot, so the component is looked up again and checked for each
        // entity.
        if (volume == nullptr) {
            continue;
        }
        const SceneEntry* scene = scenes.FindScene(volume->chunkId);
        if (scene == nullptr) {
            ORVEK_LOG_WARN(GAME, "Streaming volume '%s' names no project scene; not streamed", volume->chunkId.c_str());
            continue;
        }
        StreamingChunk chunk;
        chunk.id = volume->chunkId;
        chunk.scenePath = scene->path;
        // A volume without a transform is still registered; its chunk then keeps the centre that
        // StreamingChunk starts with.
        if (const auto* transform = world.GetComponent<ECS::TransformComponent>(entity)) {
            chunk.center = transform->position;
        }
        chunk.loadDistance = volume->loadDistance;
        chunk.unloadDistance = volume->unloadDistance;
        chunk.priority = static_cast<uint8_t>(volume->priority);
        streaming.RegisterChunk(chunk);
        // Counts the chunks handed to RegisterChunk, so skipped volumes do not add to it.
        ++registered;
    }
    return registered;
}

} // namespace Orvek::Scene
