#pragma once

// Level-streaming markers placed in scenes.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::Scene {

/// A doorway between two streamed chunks.
struct StreamingPortalComponent {
    std::string chunkA;
    std::string chunkB;
    Math::Vector3 halfExtents{2.0f, 3.0f, 0.5f};
    bool bidirectional = true;
};

/// A streamed chunk's load priority: of the chunks due to load together, level streaming loads the lower first.
enum class StreamingPriority : uint8_t { Highest = 0, High = 1, Normal = 2, Low = 3 };

/// The box of one streamed chunk with the distances at which it loads and unloads.
struct StreamingVolumeComponent {
    std::string chunkId;
    Math::Vector3 halfExtents{50.0f, 50.0f, 50.0f};
    float loadDistance = 100.0f;
    float unloadDistance = 150.0f;
    StreamingPriority priority = StreamingPriority::Normal;
};

} // namespace Orvek::Scene
