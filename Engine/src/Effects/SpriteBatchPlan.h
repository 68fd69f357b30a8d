#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {
class World;
struct Sprite2DComponent;
} // namespace Orvek::ECS

namespace Orvek::Effects {

using ECS::Entity;
using ECS::kNullEntity;

struct AtlasRegion;
class SpriteTextureAtlas;

/// One quad of the sprite instance buffer (binding 1, per instance), exactly as the sprite shaders read it.
struct SpriteInstance {
    float position[3] = {0.0f, 0.0f, 0.0f}; ///< world position of the quad centre
    float size[2] = {0.0f, 0.0f};           ///< full width and height in world units
    float rotation = 0.0f;                  ///< radians, counter-clockwise in the x-y plane
    float unused0 = 0.0f;
    float uvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f}; ///< left u, top v, right u, bottom v of the drawn part
    float tintAlpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t flipFlags = 0; ///< bit 0 horizontal, bit 1 vertical
    float unused1[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(SpriteInstance) == 76, "the sprite pipelines' instance stride");

/// A sprite of the World as a frame takes it, before any view draws.
struct SpriteSource {
    Entity entity = kNullEntity;
    const ECS::Sprite2DComponent* sprite = nullptr;
    bool placed = false;   ///< has a visible transform and is no tilemap: only those are drawn
    bool parented = false; ///< has a parent: drawn at its world matrix, not its own position
    Math::Vector3 position;
    Math::Quaternion rotation;
};

/// Every sprite of world, in its pool's order, into sources (emptied first).
void GatherSpriteSources(const ECS::World& world, std::vector<SpriteSource>& sources);

/// A gathered sprite of the frame.
struct SpriteDrawEntry {
    Entity entity = kNullEntity;
    int32_t sortingLayer = 0;
    int32_t orderInLayer = 0;
    const SpriteSource* source = nullptr;
    const ECS::Sprite2DComponent* sprite = nullptr;
    const AtlasRegion* atlasRegion = nullptr; ///< null: drawn with its own texture
    uint64_t texturePathHash = 0;
    uint64_t normalMapPathHash = 0;
};

/// A run of instances drawn with one texture pair; the keys point into the sprites or at kAtlasKey.
struct SpriteBatch {
    const std::string* textureKey = nullptr;
    const std::string* normalKey = nullptr; ///< empty for shadows and for sprites without a normal map
    uint32_t firstInstance = 0;             ///< into SpriteFramePlan::instances
    uint32_t instanceCount = 0;
    bool shadow = false; ///< drawn with the unlit pipeline and no normal map
};

/// What one view draws: shadow batches first, then the sprite batches, all instances in one list.
struct SpriteFramePlan {
    std::vector<SpriteDrawEntry> entries;
    std::vector<SpriteInstance> instances;
    std::vector<SpriteBatch> batches;
    uint32_t dropped = 0; ///< instances past the capacity, left out of this view
};

/// The texture key every sprite whose image lies in the atlas shares.
extern const std::string kAtlasKey;

/// 64-bit FNV-1a of text's bytes.
uint64_t HashPath(const std::string& text);

/// The entity's world matrix (through its parents); the render system supplies its cached one.
using WorldMatrixFunction = std::function<Math::Matrix4(Entity)>;

/// Takes the placed, visible sprites of sources, sorts them into draw order and cuts them into batches of
/// equal keys holding at most batchLimit instances each; at most capacity instances are planned, the rest
/// counted in plan.dropped. atlas may be null. Sprites with a zero, negative or NaN size are left out. The
/// plan points into sources.
void BuildSpritePlan(std::span<const SpriteSource> sources, const SpriteTextureAtlas* atlas,
                     const WorldMatrixFunction& worldMatrix, uint32_t capacity, uint32_t batchLimit,
                     SpriteFramePlan& plan);

/// The draw order of two gathered sprites: layer, order in layer, atlas first, then by the path hashes.
bool SpriteDrawsBefore(const SpriteDrawEntry& a, const SpriteDrawEntry& b);

} // namespace Orvek::Effects
