#pragma once

namespace Orvek::ECS {

class World;
struct MeshComponent;
struct TransformComponent;
struct MaterialComponent;
struct MaterialSlotsComponent;
struct AnimatorComponent;
struct TextComponent;
struct ArtStyleComponent;
struct Sprite2DComponent;
struct WaterVolumeComponent;
struct Water3DComponent;
struct LODComponent;
template <typename T>
class ComponentPool;

/// The component pools the scene renderer reads every frame, found once per frame (each null when the World
/// has none of that component).
struct SceneComponentPools {
    ComponentPool<TransformComponent>* transformPool = nullptr;
    ComponentPool<MeshComponent>* meshPool = nullptr;
    ComponentPool<MaterialComponent>* materialPool = nullptr;
    ComponentPool<MaterialSlotsComponent>* materialSlotsPool = nullptr;
    ComponentPool<AnimatorComponent>* animatorPool = nullptr;
    ComponentPool<TextComponent>* textPool = nullptr;
    ComponentPool<ArtStyleComponent>* artStylePool = nullptr;
    ComponentPool<Sprite2DComponent>* sprite2DPool = nullptr;
    ComponentPool<WaterVolumeComponent>* waterVolumePool = nullptr;
    ComponentPool<Water3DComponent>* water3DPool = nullptr;
    ComponentPool<LODComponent>* lodPool = nullptr; ///< written by the level-of-detail swaps

    /// Finds every pool in world; all null without one.
    void Refresh(World* world);
};

} // namespace Orvek::ECS
