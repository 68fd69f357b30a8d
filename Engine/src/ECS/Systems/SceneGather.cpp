#include "ECS/Systems/SceneGather.h"

#include <algorithm>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

namespace {

constexpr uint32_t kNoDraw = ~0u;

/// The reflection probes that have a transform, in the World's order. The list keeps its length from the last
/// frame, so that a steady scene's probes are written in place: no element is built before it is written.
void GatherProbes(const World& world, const ComponentPool<TransformComponent>* transforms,
                  std::vector<Renderer::PlacedReflectionProbe>& out)
{
    const ComponentPool<ReflectionProbeComponent>* probes = world.FindPool<ReflectionProbeComponent>();
    if (probes == nullptr || transforms == nullptr) {
        out.clear();
        return;
    }
    const Entity* entities = probes->GetEntities().data();
    const std::span<const ReflectionProbeComponent> components = probes->GetComponents();
    out.resize(components.size());
    Renderer::PlacedReflectionProbe* next = out.data();
    for (size_t i = 0; i < components.size(); ++i) {
        if (const TransformComponent* transform = transforms->Get(entities[i])) {
            next->entity = entities[i];
            next->position = transform->position;
            next->probe = components[i];
            ++next;
        }
    }
    out.resize(static_cast<size_t>(next - out.data()));
}

} // namespace

int32_t ChooseLevelOfDetail(const LODComponent& lod, float distance)
{
    const int32_t current = lod.currentLOD;
    const float h = lod.hysteresis;
    int32_t chosen = current;
    for (int32_t j = 0; j + 1 < lod.levelCount && j + 1 < static_cast<int32_t>(kMaxLODLevels); ++j) {
        const float threshold = lod.levels[j].maxDistance;
        if (j < current) {
            if (distance < threshold - threshold * h) {
                chosen = j;
                break;
            }
        } else if (distance > threshold + threshold * h) {
            chosen = j + 1;
        } else {
            break;
        }
    }
    return chosen;
}

void SceneGather::Gather(const World& world, bool shadows, std::optional<Math::Vector3> viewer, bool traced)
{
    m_Lights.clear();
    m_Casters.clear();
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    if (const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>()) {
        const std::vector<Entity>& entities = lights->GetEntities();
        const auto components = lights->GetComponents();
        m_Lights.reserve(components.size());
        for (size_t i = 0; i < components.size(); ++i) {
            GatheredLight& out = m_Lights.emplace_back();
            out.entity = entities[i];
            out.light = components[i];
            if (const TransformComponent* transform = transforms != nullptr ? transforms->Get(entities[i]) : nullptr) {
                out.placed = true;
                out.position = transform->position;
                out.rotation = transform->rotation;
            }
        }
    }
    GatherProbes(world, transforms, m_Probes);
    // Without a light that casts no shadow map is drawn, and the casters are not looked at.
    const bool anyCasting = std::any_of(m_Lights.begin(), m_Lights.end(),
                                        [](const GatheredLight& light) { return light.light.castShadows; });
    if (shadows && anyCasting) {
        GatherCasters(world);
    }
    GatherDraws(world, viewer, traced);
    Effects::GatherSpriteSources(world, m_Sprites);
}

void SceneGather::GatherDraws(const World& world, std::optional<Math::Vector3> viewer, bool traced)
{
    m_Draws.clear();
    m_MeshEntities.clear();
    m_Traced.clear();
    const ComponentPool<MeshComponent>* meshes = world.FindPool<MeshComponent>();
    if (meshes == nullptr) {
        return;
    }
    m_MeshEntities.assign(meshes->GetEntities().begin(), meshes->GetEntities().end());
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    const ComponentPool<MaterialComponent>* materials = world.FindPool<MaterialComponent>();
    if (traced) {
        GatherTraced(*meshes, transforms, materials);
    }
    if (transforms == nullptr) {
        return;
    }
    const ComponentPool<Sprite2DComponent>* sprites = world.FindPool<Sprite2DComponent>();
    const ComponentPool<LODComponent>* lods = viewer ? world.FindPool<LODComponent>() : nullptr;
    m_Draws.reserve(m_MeshEntities.size());
    for (const Entity entity : m_MeshEntities) {
        const TransformComponent* transform = transforms->Get(entity);
        if (transform == nullptr || !transform->visible) {
            continue;
        }
        GatheredDraw& draw = m_Draws.emplace_back();
        draw.entity = entity;
        draw.position = transform->position;
        draw.material = materials != nullptr ? materials->Get(entity) : nullptr;
        draw.sprite = sprites != nullptr && sprites->Has(entity);
        const LODComponent* lod = lods != nullptr ? lods->Get(entity) : nullptr;
        if (lod != nullptr && lod->enabled && lod->levelCount > 1) {
            const int32_t chosen = ChooseLevelOfDetail(*lod, Math::Distance(*viewer, transform->position));
            // A level without geometry keeps the current one.
            if (chosen != lod->currentLOD && chosen < lod->levelCount && !lod->levels[chosen].mesh.vertices.empty() &&
                !lod->levels[chosen].mesh.indices.empty()) {
                draw.level = chosen;
            }
        }
        const uint32_t index = EntityIndex(entity);
        if (index >= m_DrawByIndex.size()) {
            m_DrawByIndex.resize(std::max<size_t>(static_cast<size_t>(index) + 1, m_DrawByIndex.size() * 2), kNoDraw);
        }
        m_DrawByIndex[index] = static_cast<uint32_t>(m_Draws.size() - 1);
    }
}

void SceneGather::GatherTraced(const ComponentPool<MeshComponent>& meshes,
                               const ComponentPool<TransformComponent>* transforms,
                               const ComponentPool<MaterialComponent>* materials)
{
    const std::span<const MeshComponent> components = meshes.GetComponents();
    m_Traced.reserve(components.size());
    for (size_t i = 0; i < components.size(); ++i) {
        const Entity entity = m_MeshEntities[i];
        const TransformComponent* transform = transforms != nullptr ? transforms->Get(entity) : nullptr;
        if ((transform != nullptr && !transform->visible) || components[i].vertices.empty() ||
            components[i].indices.empty()) {
            continue;
        }
        m_Traced.push_back(
            {entity, transform != nullptr, materials != nullptr ? materials->Get(entity) : nullptr, transform});
    }
}

const GatheredDraw* SceneGather::FindDraw(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    // An entry left from an earlier gather names another entity's draw or none: each draw writes its own.
    if (index >= m_DrawByIndex.size() || m_DrawByIndex[index] >= m_Draws.size()) {
        return nullptr;
    }
    const GatheredDraw& draw = m_Draws[m_DrawByIndex[index]];
    return draw.entity == entity ? &draw : nullptr;
}

void SceneGather::GatherCasters(const World& world)
{
    const ComponentPool<MeshComponent>* meshes = world.FindPool<MeshComponent>();
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    if (meshes == nullptr || transforms == nullptr) {
        m_Candidates.clear();
        m_CandidatesStale = true;
        return;
    }
    if (m_CandidatesStale) {
        m_Candidates.clear();
        const ComponentPool<Sprite2DComponent>* sprites = world.FindPool<Sprite2DComponent>();
        const ComponentPool<TilemapComponent>* tilemaps = world.FindPool<TilemapComponent>();
        for (const Entity entity : meshes->GetEntities()) {
            if (!transforms->Has(entity) || (sprites != nullptr && sprites->Has(entity)) ||
                (tilemaps != nullptr && tilemaps->Has(entity))) {
                continue;
            }
            m_Candidates.push_back(entity);
        }
        m_CandidatesStale = false;
    }
    const ComponentPool<MaterialComponent>* materials = world.FindPool<MaterialComponent>();
    for (const Entity entity : m_Candidates) {
        const TransformComponent* transform = transforms->Get(entity);
        const MeshComponent* mesh = meshes->Get(entity);
        if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
            mesh->indices.empty()) {
            continue;
        }
        const MaterialComponent* material = materials != nullptr ? materials->Get(entity) : nullptr;
        if (material != nullptr && !material->castShadows) {
            continue;
        }
        m_Casters.push_back(entity);
    }
}

void SceneGather::Clear()
{
    m_Lights.clear();
    m_Casters.clear();
    m_Probes.clear();
    m_Candidates.clear();
    m_CandidatesStale = true;
    m_Draws.clear();
    m_MeshEntities.clear();
    m_Traced.clear();
    m_Sprites.clear();
}

size_t SceneGather::CountOf(LightType type) const
{
    size_t count = 0;
    for (const GatheredLight& light : m_Lights) {
        count += TypeOf(light.light) == type ? 1 : 0;
    }
    return count;
}

} // namespace Orvek::ECS
