#pragma once

#include <cstdint>

#include "ECS/Systems/RenderModes.h"

namespace Orvek::ECS {

class World;

/// What the scene is made of: its sprites, tilemaps and the meshes beyond theirs, and the scene mode that
/// follows. The owner recounts it only after components changed; every kMessageInterval recounts and frames
/// together it says in the log what may make the scene slow or look wrong.
class SceneComposition {
public:
    static constexpr uint32_t kMessageInterval = 300;
    /// More sprites than this without the batch renderer draw one call each.
    static constexpr uint32_t kManySprites = 100;

    /// Recounts, and counts the recount toward the composition messages. spritesBatched: the sprite batch
    /// renderer exists.
    void Classify(const World& world, bool spritesBatched);
    /// Counts one recorded frame toward the frame's messages (sprites without batching, mixed cameras).
    void CountFrame(const World& world, bool spritesBatched);

    SceneMode GetMode() const { return m_Mode; }
    uint32_t GetSpriteCount() const { return m_Sprites; }
    uint32_t GetTilemapCount() const { return m_Tilemaps; }
    /// The mesh entities beyond the sprites' and tilemaps' own meshes.
    uint32_t GetMeshCount() const { return m_Meshes; }

private:
    /// One step of the counter the recounts and frames share; true when it wraps and a message is due.
    bool Step();

    uint32_t m_Sprites = 0;
    uint32_t m_Tilemaps = 0;
    uint32_t m_Meshes = 0;
    SceneMode m_Mode = SceneMode::Unlit;
    uint32_t m_Counter = 0; ///< shared by the recounts and the frames
};

} // namespace Orvek::ECS
