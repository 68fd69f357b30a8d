#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Entity.h"
#include "Effects/SpriteBatchPlan.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Renderer/PlacedReflectionProbe.h"

namespace Orvek::ECS {

class World;
template <typename T>
class ComponentPool;
struct MeshComponent;
struct TransformComponent;

/// One light of the frame with what every reader takes from it.
struct GatheredLight {
    Entity entity = kNullEntity;
    LightComponent light;
    bool placed = false; ///< has a transform; without one position and rotation are the defaults
    Math::Vector3 position;
    Math::Quaternion rotation;
};

struct LODComponent;
struct MaterialComponent;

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

/// What the passes read of the World, taken once per frame on the main thread before any stage records, so
/// that no pass walks the World itself. Valid until the next Gather.
class SceneGather {
public:
    /// Reads world's lights, reflection probes, draws and sprites, in the World's order, and with shadows on and a
    /// light that casts, the shadow casters (none otherwise). The draws' levels of detail are chosen from viewer, the
    /// main camera's position (none without one). The traced meshes are taken only with traced on.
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
    /// The mesh entities with a visible transform, in the mesh pool's order.
    std::span<const GatheredDraw> Draws() const { return m_Draws; }
    /// The draw of entity; null when it is none of Draws().
    const GatheredDraw* FindDraw(Entity entity) const;
    /// Every mesh entity, in the mesh pool's order.
    const std::vector<Entity>& MeshEntities() const { return m_MeshEntities; }
    /// The meshes the traced passes may trace, in the mesh pool's order; none unless the gather was asked.
    std::span<const GatheredTracedMesh> TracedMeshes() const { return m_Traced; }
    /// Every sprite, in the sprite pool's order (the sprite renderer draws the placed ones).
    std::span<const Effects::SpriteSource> Sprites() const { return m_Sprites; }

private:
    void GatherCasters(const World& world);
    void GatherTraced(const ComponentPool<MeshComponent>& meshes, const ComponentPool<TransformComponent>* transforms,
                      const ComponentPool<MaterialComponent>* materials);
    void GatherDraws(const World& world, std::optional<Math::Vector3> viewer, bool traced);

    std::vector<GatheredLight> m_Lights;
    std::vector<Entity> m_Candidates; ///< meshes with a transform that are no sprite or tilemap
    std::vector<Entity> m_Casters;
    std::vector<Renderer::PlacedReflectionProbe> m_Probes;
    std::vector<GatheredDraw> m_Draws;
    std::vector<uint32_t> m_DrawByIndex; ///< by entity index: its draw's place in m_Draws when it has one
    std::vector<Entity> m_MeshEntities;
    std::vector<GatheredTracedMesh> m_Traced;
    std::vector<Effects::SpriteSource> m_Sprites;
    bool m_CandidatesStale = true;
};

} // namespace Orvek::ECS
