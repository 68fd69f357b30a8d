#include "ECS/Systems/SceneGather.h"

#include <algorithm>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

void SceneGather::Gather(const World& world, bool shadows)
{
    m_Lights.clear();
    m_Casters.clear();
    m_Probes.clear();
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
    if (const ComponentPool<ReflectionProbeComponent>* probes = world.FindPool<ReflectionProbeComponent>()) {
        const std::vector<Entity>& entities = probes->GetEntities();
        const auto components = probes->GetComponents();
        for (size_t i = 0; i < components.size(); ++i) {
            if (const TransformComponent* transform = transforms != nullptr ? transforms->Get(entities[i]) : nullptr) {
                m_Probes.push_back({entities[i], transform->position, components[i]});
            }
        }
    }
    // Without a light that casts no shadow map is drawn, and the casters are not looked at.
    const bool anyCasting = std::any_of(m_Lights.begin(), m_Lights.end(),
                                        [](const GatheredLight& light) { return light.light.castShadows; });
    if (shadows && anyCasting) {
        GatherCasters(world);
    }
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
