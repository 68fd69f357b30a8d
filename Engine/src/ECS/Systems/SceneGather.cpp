#include "ECS/Systems/SceneGather.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

void SceneGather::Gather(const World& world)
{
    m_Lights.clear();
    const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>();
    if (lights == nullptr) {
        return;
    }
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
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

void SceneGather::Clear() { m_Lights.clear(); }

size_t SceneGather::CountOf(LightType type) const
{
    size_t count = 0;
    for (const GatheredLight& light : m_Lights) {
        count += TypeOf(light.light) == type ? 1 : 0;
    }
    return count;
}

} // namespace Orvek::ECS
