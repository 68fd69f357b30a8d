#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Entity.h"
#include "Effects/EffectSources.h"
#include "Effects/SpriteBatchPlan.h"
#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Renderer/PlacedReflectionProbe.h"

namespace Orvek::ECS {

class World;
struct ArtStyleComponent;
struct ElementalSurfaceComponent;
struct LODComponent;
struct MaterialComponent;
struct MaterialSlotsComponent;
struct MeshComponent;
struct MeshRendererComponent;
struct ParentComponent;
struct Sprite2DComponent;
struct TextComponent;
struct TilemapComponent;
struct TransformComponent;
struct ViewportRecord;
struct Water3DComponent;
struct WaterVolumeComponent;

/// One light of the frame with what every reader takes from it.
struct GatheredLight {
    Entity entity = kNullEntity;
    LightComponent light;
    bool placed = false; ///< has a transform; without one position and rotation are the defaults
    Math::Vector3 position;
    Math::Quaternion rotation;
};

/// A mesh entity the per-entity draws may draw this frame, with what their list is sorted and its level of
/// detail chosen by.
struct GatheredDraw {
    Entity entity = kNullEntity;
    Math::Vector3 position;
    const MaterialComponent* material = nullptr; ///< null without one; read when the list is sorted
    bool sprite = false;
    /// The level of detail the main camera asks for when it differs from the current one, else kKeepLevel.
    int32_t level = -1;

    static constexpr int32_t kKeepLevel = -1;
};

/// A mesh entity with the components its draws are made from. The pointers are the World's own: the frame
/// writes back what it derives from them (mesh bounds and levels of detail, resolved textures, a rasterised
/// text, a consumed teleport), so they hold only until the next Gather.
struct GatheredMesh {
    static constexpr uint32_t kDrawn = 1u << 0;      ///< has a visible transform: one of Draws()
    static constexpr uint32_t kSprite = 1u << 1;     ///< has a sprite
    static constexpr uint32_t kTilemap = 1u << 2;    ///< has a tilemap
    static constexpr uint32_t kText = 1u << 3;       ///< has a text
    static constexpr uint32_t kParented = 1u << 4;   ///< has a parent: its world matrix is not its transform's alone
    static constexpr uint32_t kTeleported = 1u << 5; ///< its transform jumped: the next frame takes no motion
    static constexpr uint32_t kNoExtras = ~0u;
    static constexpr uint32_t kNoDraw = ~0u;

    Entity entity = kNullEntity;
    MeshComponent* mesh = nullptr;
    MaterialComponent* material = nullptr;   ///< null without one
    TransformComponent* transform = nullptr; ///< null without one
    uint32_t extras = kNoExtras;             ///< its place among the gather's extras, or kNoExtras
    uint32_t flags = 0;
    uint32_t draw = kNoDraw;                  ///< its place in Draws(), or kNoDraw
    int32_t level = GatheredDraw::kKeepLevel; ///< its draw's level of detail to come
    /// Changes whenever a gather finds its transform's position, rotation or scale not as the gather before it
    /// did (to the bit): a reader that kept the stamp knows the transform as it was then.
    uint64_t transformStamp = 0;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

/// The rarer components of a mesh entity that its per-entity draw reads; each null when it has none.
struct GatheredMeshExtras {
    const Sprite2DComponent* sprite = nullptr;
    TextComponent* text = nullptr; ///< its texture is rasterised again when the text changed
    const TilemapComponent* tilemap = nullptr;
    const ArtStyleComponent* artStyle = nullptr;
    const ElementalSurfaceComponent* elemental = nullptr;
    const WaterVolumeComponent* waterVolume = nullptr;
    const Water3DComponent* water3D = nullptr;
    const MeshRendererComponent* meshRenderer = nullptr;
    MaterialSlotsComponent* materialSlots = nullptr; ///< the slots' textures are resolved by the frame
    LODComponent* lod = nullptr;                     ///< its current level follows the swaps
    const ParentComponent* parent = nullptr;
    /// The animator's skin matrices this frame (the arena's copy of its bones); null without an animator.
    const std::vector<Math::Matrix4>* skin = nullptr;
    bool vegetation = false; ///< sways in the wind
};

/// An animator's skin matrices this frame, for the bone arena.
struct GatheredSkin {
    Entity entity = kNullEntity;
    const std::vector<Math::Matrix4>* matrices = nullptr;
    bool mesh = false; ///< the entity has a mesh (only those draw with their bones)
};

/// The camera of one split-screen view, copied at the gather; found is false when its entity lacks a camera or
/// a transform.
struct GatheredViewCamera {
    bool found = false;
    CameraComponent camera;
    Math::Vector3 position;
    Math::Quaternion rotation;
};

/// A mesh the traced passes may trace: not hidden, with triangles; with or without a transform.
struct GatheredTracedMesh {
    Entity entity = kNullEntity;
    bool placed = false;                           ///< has a transform: traced at its world matrix
    const MaterialComponent* material = nullptr;   ///< null without one
    const TransformComponent* transform = nullptr; ///< null without one; its matrix is read while clean
};

/// The level lod switches to at distance from the viewer: past a level's distance (widened by the hysteresis)
/// the next, below it (narrowed by the hysteresis) a nearer one; the current level otherwise.
int32_t ChooseLevelOfDetail(const LODComponent& lod, float distance);

/// What a gather is asked to take beyond what every frame takes.
struct SceneGatherRequest {
    bool shadows = false;                  ///< shadows are on: the casters are taken
    std::optional<Math::Vector3> viewer;   ///< the main camera's position, which the levels of detail follow
    bool traced = false;                   ///< the traced passes run: the traced meshes are taken
    Entity player = kNullEntity;           ///< whose position the lighting carries
    std::span<const ViewportRecord> views; ///< the split-screen views, whose cameras are taken
};

/// What the passes read of the World, taken once per frame on the main thread before any stage records, so
/// that no pass walks the World itself. Valid until the next Gather. While the World's structure stays the same
/// (GetStructureVersion), a gather keeps the meshes' components, skins and effect sources it found and reads
/// again only what a frame may change in place (visibility, positions, parents, levels of detail).
class SceneGather {
public:
    /// Reads world's lights, reflection probes, meshes with their draws, sprites, skins and effect sources, in
    /// the World's order, and with shadows on and a light that casts, the shadow casters (none otherwise). The
    /// draws' levels of detail are chosen from the viewer (none without one). The traced meshes are taken only
    /// when asked for.
    void Gather(const World& world, const SceneGatherRequest& request);
    /// Gather with only these of the request.
    void Gather(const World& world, bool shadows, std::optional<Math::Vector3> viewer = std::nullopt,
                bool traced = false);
    /// Forgets everything (a frame without a World).
    void Clear();
    /// A mesh entity came or went: the next Gather looks for caster candidates again (until then it keeps
    /// the ones it found and only checks which of them cast this frame).
    void MarkCastersChanged() { m_CandidatesStale = true; }

    std::span<const GatheredLight> Lights() const { return m_Lights; }
    /// How many of the lights are of type.
    size_t CountOf(LightType type) const;
    /// The meshes that cast shadows this frame, in the mesh pool's order: each has a transform, is no sprite
    /// or tilemap, is visible, has vertices and indices, and its material (if any) casts shadows.
    std::span<const Entity> ShadowCasters() const { return m_Casters; }
    /// The reflection probes that have a transform, in the World's order (the views choose among them).
    std::span<const Renderer::PlacedReflectionProbe> ReflectionProbes() const { return m_Probes; }
    /// The mesh entities with a visible transform, in the mesh pool's order. Made from the meshes on the first
    /// call after a Gather (a frame drawn wholly on the GPU asks for none): call it where the gather is made.
    std::span<const GatheredDraw> Draws() const
    {
        MakeDraws();
        return m_Draws;
    }
    /// The draw of entity; null when it is none of Draws().
    const GatheredDraw* FindDraw(Entity entity) const;
    /// Every mesh entity, in the mesh pool's order.
    const std::vector<Entity>& MeshEntities() const { return m_MeshEntities; }
    /// Every mesh entity with its components, parallel to MeshEntities().
    std::span<const GatheredMesh> Meshes() const { return m_Meshes; }
    /// The mesh of entity; null when it has none.
    const GatheredMesh* FindMesh(Entity entity) const;
    /// The rarer components of mesh; all null when it has none of them.
    const GatheredMeshExtras& ExtrasOf(const GatheredMesh& mesh) const;
    /// True when some mesh has a mesh renderer (which may ask for wire lines).
    bool AnyMeshRenderer() const { return m_AnyMeshRenderer; }
    /// True when some draw's level of detail is to change.
    bool AnyLevelChange() const { return m_AnyLevelChange; }
    /// The mesh entities whose text, tileset or sprite texture replaces their base colour texture: those with a
    /// text, then those with a tilemap and no text, then those with a sprite and neither, each in its pool's order.
    std::span<const Entity> BaseColorSources() const { return m_BaseColorSources; }
    /// The meshes the traced passes may trace, in the mesh pool's order; none unless the gather was asked.
    std::span<const GatheredTracedMesh> TracedMeshes() const { return m_Traced; }
    /// Every sprite, in the sprite pool's order (the sprite renderer draws the placed ones).
    std::span<const Effects::SpriteSource> Sprites() const { return m_Sprites; }
    /// Every animator's skin, in the animator pool's order.
    std::span<const GatheredSkin> Skins() const { return m_Skins; }
    /// The player's position; none without a player or its transform.
    std::optional<Math::Vector3> PlayerPosition() const { return m_PlayerPosition; }
    /// The cameras of the requested split-screen views (the first SplitScreenViews::kMaxViews), in their order.
    std::span<const GatheredViewCamera> ViewCameras() const { return m_ViewCameras; }
    /// What the effect renderers draw: vegetation volumes, particle emitters and fluid volumes.
    const Effects::EffectSources& EffectSources() const { return m_Effects; }

private:
    void GatherCasters(const World& world);
    void GatherTraced();
    /// The meshes with their components and extras, the base colour sources, skins and effect sources.
    void GatherStructure(const World& world);
    void GatherLights(const World& world);
    /// Which meshes are drawn, their places among the draws and their levels of detail.
    void GatherDraws(std::optional<Math::Vector3> viewer);
    void MakeDraws() const
    {
        if (!m_DrawsMade) {
            MakeDrawsNow();
        }
    }
    void MakeDrawsNow() const;
    void GatherExtras(const World& world);
    void GatherBaseColorSources(const World& world);
    void GatherSkins(const World& world);
    void GatherViews(const World& world, std::span<const ViewportRecord> views);

    std::vector<GatheredLight> m_Lights;
    std::vector<const TransformComponent*> m_LightTransforms; ///< each light's, or null; found with the structure
    std::vector<Entity> m_Candidates;                         ///< meshes with a transform that are no sprite or tilemap
    std::vector<Entity> m_Casters;
    std::vector<Renderer::PlacedReflectionProbe> m_Probes;
    mutable std::vector<GatheredDraw> m_Draws;
    mutable bool m_DrawsMade = true;
    size_t m_DrawCount = 0;
    std::vector<Entity> m_MeshEntities;
    std::vector<GatheredMesh> m_Meshes;
    std::vector<GatheredMeshExtras> m_Extras;
    /// Parallel to m_Meshes: the position, rotation and scale each transform had at the last gather.
    struct LocalTransform {
        Math::Vector3 position;
        Math::Quaternion rotation;
        Math::Vector3 scale;
    };
    std::vector<LocalTransform> m_Locals;
    uint64_t m_LastStamp = 0;
    /// By entity index, its place in m_Meshes; an entry left from an earlier gather is checked by its entity.
    std::vector<uint32_t> m_MeshByIndex;
    const World* m_World = nullptr; ///< whose structure the kept lists hold, at m_Structure
    uint64_t m_Structure = 0;
    std::vector<Entity> m_BaseColorSources;
    std::vector<GatheredTracedMesh> m_Traced;
    std::vector<Effects::SpriteSource> m_Sprites;
    std::vector<GatheredSkin> m_Skins;
    std::optional<Math::Vector3> m_PlayerPosition;
    bool m_AnyMeshRenderer = false;
    bool m_AnyLevelChange = false;
    std::vector<GatheredViewCamera> m_ViewCameras;
    Effects::EffectSources m_Effects;
    bool m_CandidatesStale = true;
};

} // namespace Orvek::ECS
