#include "Scripting/ScriptBindingsTween.h"

#include <mutex>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptMathFunctions.h"

namespace Orvek::Scripting {

namespace {

using ECS::TweenProperty;
using Math::Vector3;

constexpr float kShortestDuration = 0.001f;

/// The property's current value, or start when the entity lacks what it animates.
Vector3 CurrentValue(ECS::World& world, uint64_t entity, TweenProperty property, Vector3 start)
{
    const ECS::TransformComponent* transform = world.GetComponent<ECS::TransformComponent>(entity);
    const ECS::MaterialComponent* material = world.GetComponent<ECS::MaterialComponent>(entity);
    switch (property) {
    case TweenProperty::Position: return transform != nullptr ? transform->position : start;
    case TweenProperty::Rotation: return transform != nullptr ? ScriptMath::ToEuler(transform->rotation) : start;
    case TweenProperty::Scale: return transform != nullptr ? transform->scale : start;
    case TweenProperty::Color: return material != nullptr ? material->baseColor : start;
    case TweenProperty::EmissiveColor: return material != nullptr ? material->emissiveColor : start;
    case TweenProperty::Opacity:
        if (material != nullptr) {
            start.x = material->opacity;
        }
        return start;
    case TweenProperty::Float: break;
    }
    return start;
}

} // namespace

uint32_t AddTween(uint64_t entity, uint8_t property, const Vector3& start, const Vector3& end, float duration,
                  int32_t easing, uint8_t useCurrentAsStart)
{
    ECS::World* world = GetWorldContext();
    // An id that names no entity would get a component of its own: refused like a missing World.
    if (world == nullptr || !world->IsValid(entity)) {
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(world->GetMutex());
        if (!world->HasComponent<ECS::TweenComponent>(entity)) {
            world->AddComponent(entity, ECS::TweenComponent{});
        }
    }
    ECS::TweenComponent* tweens = world->GetComponent<ECS::TweenComponent>(entity);
    if (tweens == nullptr) {
        return 0;
    }
    ECS::TweenEntry entry;
    entry.property = static_cast<TweenProperty>(property);
    entry.easing = static_cast<ECS::EasingType>(static_cast<uint8_t>(easing));
    entry.mode = ECS::TweenMode::Once;
    entry.startValue = start;
    entry.endValue = end;
    // Written so that NaN takes the shortest duration too.
    entry.duration = duration > 0.0f ? duration : kShortestDuration;
    entry.delay = 0.0f;
    entry.elapsed = 0.0f;
    entry.isPlaying = true;
    entry.isFinished = false;
    entry.direction = 1;
    entry.useCurrentAsStart = useCurrentAsStart != 0;
    if (entry.useCurrentAsStart) {
        entry.startValue = CurrentValue(*world, entity, entry.property, start);
    }
    const auto index = static_cast<uint32_t>(tweens->tweens.size());
    tweens->tweens.push_back(std::move(entry));
    return index;
}

} // namespace Orvek::Scripting
