/*
 * Lets scripts start, adjust, read and stop tweens held in a list on an entity's TweenComponent.
 * The start functions choose the property and the start value, then AddTween appends an entry and
 * returns its index. Scripts pass that index back with the entity, and FindTween turns the pair
 * into the entry again. The World is taken afresh from the active script services at each call,
 * and nothing here advances a tween: entries are only set up as playing with no time elapsed. An
 * index holds only as long as the list is not cleared.
 */
#include "Scripting/ScriptBindingsTween.h"

#include <angelscript.h>

#include <cmath>
#include <mutex>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptMathFunctions.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::TweenProperty;
using Math::Vector3;

// AddTween stores this when the duration is zero, negative or NaN. A positive duration below it,
// such as 0.0005, is kept as it is.
constexpr float kShortestDuration = 0.001f;

/// The property's current value, or start when the entity lacks what it animates.
Vector3 CurrentValue(ECS::World& world, uint64_t entity, TweenProperty property, Vector3 start)
{
    // Either pointer may be null, so each case below tests only the component that it reads.
    const ECS::TransformComponent* transform = world.GetComponent<ECS::TransformComponent>(entity);
    const ECS::MaterialComponent* material = world.GetComponent<ECS::MaterialComponent>(entity);
    switch (property) {
    case TweenProperty::Position: return transform != nullptr ? transform->position : start;
    // The quaternion is turned into Euler angles because start and end values are both held as a
    // Vector3.
    case TweenProperty::Rotation: return transform != nullptr ? ScriptMath::ToEuler(transform->rotation) : start;
    case TweenProperty::Scale: return transform != nullptr ? transform->scale : start;
    case TweenProperty::Color: return material != nullptr ? material->baseColor : start;
    case TweenProperty::EmissiveColor: return material != nullptr ? material->emissiveColor : start;
    case TweenProperty::Opacity:
        // Opacity is a single number carried in x; y and z keep what the caller passed in start.
        if (material != nullptr) {
            start.x = material->opacity;
        }
        return start;
    // A Float tween animates no component field, so there is nothing to read and start is
    // returned.
    case TweenProperty::Float: break;
    }
    return start;
}

constexpr const char* kTweenRegistrar = "Orvek::Scripting::RegisterTweenBindings";

// The position in this array is the value scripts see: EASE_LINEAR is 0, EASE_IN_CUBIC is 4 and
// EASE_OUT_BOUNCE is 24. AddTween casts that number straight to ECS::EasingType, so the order here
// must follow that enum; a name inserted in the middle shifts those after it.
constexpr const char* kEasingNames[] = {
    "EASE_LINEAR",      "EASE_IN_QUAD",        "EASE_OUT_QUAD",    "EASE_IN_OUT_QUAD", "EASE_IN_CUBIC",
    "EASE_OUT_CUBIC",   "EASE_IN_OUT_CUBIC",   "EASE_IN_QUART",    "EASE_OUT_QUART",   "EASE_IN_OUT_QUART",
    "EASE_IN_SINE",     "EASE_OUT_SINE",       "EASE_IN_OUT_SINE", "EASE_IN_EXPO",     "EASE_OUT_EXPO",
    "EASE_IN_OUT_EXPO", "EASE_IN_BACK",        "EASE_OUT_BACK",    "EASE_IN_OUT_BACK", "EASE_IN_ELASTIC",
    "EASE_OUT_ELASTIC", "EASE_IN_OUT_ELASTIC", "EASE_IN_BOUNCE",   "EASE_OUT_BOUNCE",  "EASE_IN_OUT_BOUNCE",
};

// Property is the raw number of a TweenProperty; the table below instantiates 0 to 3 for position,
// rotation, scale and colour. The zero vector is only the fallback start, used when the entity
// lacks the component to read from.
template <uint8_t Property>
uint32_t StartVectorTween(uint64_t entity, const Vector3& target, float duration, int32_t easing)
{
    return AddTween(ActiveScriptServices().world, entity, Property, Vector3{}, target, duration, easing, 1);
}

// The target goes in x, matching where CurrentValue puts the current opacity.
uint32_t TweenOpacity(uint64_t entity, float target, float duration, int32_t easing)
{
    return AddTween(ActiveScriptServices().world, entity, static_cast<uint8_t>(TweenProperty::Opacity), Vector3{},
                    Vector3{target, 0.0f, 0.0f}, duration, easing, 1);
}

// The one start function that passes 0 for useCurrentAsStart: from is the start value, since no
// component holds one.
uint32_t TweenFloat(uint64_t entity, float from, float to, float duration, int32_t easing)
{
    return AddTween(ActiveScriptServices().world, entity, static_cast<uint8_t>(TweenProperty::Float),
                    Vector3{from, 0.0f, 0.0f}, Vector3{to, 0.0f, 0.0f}, duration, easing, 0);
}

/// The entity's tween of that index, or null.
ECS::TweenEntry* FindTween(uint64_t entity, uint32_t index)
{
    ECS::World* world = ActiveScriptServices().world;
    ECS::TweenComponent* tweens = world != nullptr ? world->GetComponent<ECS::TweenComponent>(entity) : nullptr;
    // The index is unsigned, so the upper bound is the only one to test. The pointer returned
    // leads into the list, so use it before anything adds to or clears that list.
    if (tweens == nullptr || index >= static_cast<uint32_t>(tweens->tweens.size())) {
        return nullptr;
    }
    return &tweens->tweens[index];
}

void TweenSetOnComplete(uint64_t entity, uint32_t index, const std::string& method)
{
    if (ECS::TweenEntry* tween = FindTween(entity, index)) {
        tween->onCompleteCallback = method;
    }
}

// AddTween leaves the delay at 0, and this replaces it: 1.5 is stored as 1.5, while -2 becomes 0.
void TweenSetDelay(uint64_t entity, uint32_t index, float seconds)
{
    if (ECS::TweenEntry* tween = FindTween(entity, index)) {
        // Infinity would hold the tween for ever: only finite non-negative delays are kept.
        tween->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    }
}

// Returns x alone, which is the whole value of a float or opacity tween but only the first
// component of a vector tween.
float TweenGetValue(uint64_t entity, uint32_t index)
{
    const ECS::TweenEntry* tween = FindTween(entity, index);
    return tween != nullptr ? tween->currentValue.x : 0.0f;
}

// Empties the list but leaves the component on the entity. Indices handed out earlier stop naming
// their tweens, and the next one started gets index 0 again.
void TweenStopAll(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    if (ECS::TweenComponent* tweens = world != nullptr ? world->GetComponent<ECS::TweenComponent>(entity) : nullptr) {
        tweens->tweens.clear();
    }
}

} // namespace

void RegisterTweenBindings(asIScriptEngine* engine)
{
    ReportRegistration(engine->RegisterEnum("EasingType"), kTweenRegistrar, __FILE__, __LINE__);
    // The count comes from the array, so a name added there is registered without a change here.
    for (int value = 0; value < static_cast<int>(std::size(kEasingNames)); ++value) {
        ReportRegistration(engine->RegisterEnumValue("EasingType", kEasingNames[value], value), kTweenRegistrar,
                           __FILE__, __LINE__);
    }
    // In registration order.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("uint Tween_Position(uint64, const Vector3&in, float, int)", StartVectorTween<0>),
        ORVEK_SCRIPT_ROW("uint Tween_Rotation(uint64, const Vector3&in, float, int)", StartVectorTween<1>),
        ORVEK_SCRIPT_ROW("uint Tween_Scale(uint64, const Vector3&in, float, int)", StartVectorTween<2>),
        ORVEK_SCRIPT_ROW("uint Tween_Color(uint64, const Vector3&in, float, int)", StartVectorTween<3>),
        ORVEK_SCRIPT_ROW("uint Tween_Opacity(uint64, float, float, int)", TweenOpacity),
        ORVEK_SCRIPT_ROW("uint Tween_Float(uint64, float, float, float, int)", TweenFloat),
        ORVEK_SCRIPT_ROW("void Tween_SetOnComplete(uint64, uint, const string&in)", TweenSetOnComplete),
        ORVEK_SCRIPT_ROW("void Tween_SetDelay(uint64, uint, float)", TweenSetDelay),
        ORVEK_SCRIPT_ROW("float Tween_GetValue(uint64, uint)", TweenGetValue),
        ORVEK_SCRIPT_ROW("void Tween_StopAll(uint64)", TweenStopAll),
    };
    RegisterGlobalFunctions(engine, kTweenRegistrar, kRows);
}

uint32_t AddTween(ECS::World* world, uint64_t entity, uint8_t property, const Vector3& start, const Vector3& end,
                  float duration, int32_t easing, uint8_t useCurrentAsStart)
{
    // An id that names no entity would get a component of its own: refused like a missing World.
    if (world == nullptr || !world->IsValid(entity)) {
        return 0;
    }
    {
        // The test and the add share one lock, so no other holder of this mutex can add the
        // component between them.
        std::lock_guard lock(world->GetMutex());
        if (!world->HasComponent<ECS::TweenComponent>(entity)) {
            world->AddComponent(entity, ECS::TweenComponent{});
        }
    }
    // Looked up after the add, so that a component created just above is found too.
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
    // Replaces the start assigned above. With the entity at (1, 2, 3), a position tween starts
    // from (1, 2, 3) whatever start was, and the end value stays absolute.
    if (entry.useCurrentAsStart) {
        entry.startValue = CurrentValue(*world, entity, entry.property, start);
    }
    // Taken before the push, so the old size is the new entry's index: with two tweens in the list
    // this returns 2.
    const auto index = static_cast<uint32_t>(tweens->tweens.size());
    tweens->tweens.push_back(std::move(entry));
    return index;
}

} // namespace Orvek::Scripting
