#pragma once

#include <cstddef>

namespace Orvek::ECS {
class World;
}

namespace Orvek::Scene {

class SceneManager;
class StreamingManager;

/// One chunk per "streamingVolume" entity of the World: its chunkId as id, the entity's position as centre, the
/// record's distances and priority, and as path the project scene of that name (none: WARN, skipped). Returns
/// the number registered.
std::size_t RegisterStreamingVolumes(ECS::World& world, const SceneManager& scenes, StreamingManager& streaming);

} // namespace Orvek::Scene
