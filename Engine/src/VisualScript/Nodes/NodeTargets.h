#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "ECS/World.h"
#include "VisualScript/NodeBuilder.h"

// What the component and service node families share: which entity an input names, its component, and the
// execution output they all continue on.
namespace Orvek::VisualScript {

/// The entity input k names: a non-zero uint64, else the running graph's own entity.
inline ECS::Entity SelfOr(const ExecutionContext& context, const std::vector<Value>& inputs, std::size_t k)
{
    const uint64_t named = InputOr<uint64_t>(inputs, k, 0);
    return named != ECS::kNullEntity ? named : context.self;
}

/// The entity input k holds as a uint64, else 0 (which names nothing).
inline ECS::Entity EntityInput(const std::vector<Value>& inputs, std::size_t k)
{
    return InputOr<uint64_t>(inputs, k, ECS::kNullEntity);
}

/// The entity's T, or null without a World, for entity 0 or when it has none.
template <typename T>
T* ComponentOf(const ExecutionContext& context, ECS::Entity entity)
{
    return context.world != nullptr && entity != ECS::kNullEntity ? context.world->GetComponent<T>(entity) : nullptr;
}

/// A Float input that also takes an Int, converted; anything else gives the fallback.
inline float NumberOr(const std::vector<Value>& inputs, std::size_t k, float fallback)
{
    if (const float* value = InputAs<float>(inputs, k)) {
        return *value;
    }
    if (const int32_t* value = InputAs<int32_t>(inputs, k)) {
        return static_cast<float>(*value);
    }
    return fallback;
}

inline Value FloatResult(float value) { return Value(std::in_place_index<2>, value); }
inline Value EntityResult(ECS::Entity entity) { return Value(std::in_place_index<7>, entity); }

/// Wraps an action so that the flow goes on through the first execution output whatever the action did.
template <typename Action>
ExecuteFunction ThenContinue(Action action)
{
    return [action](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>& outputs) {
        action(context, inputs, outputs);
        context.nextExecIndex = 0;
    };
}

} // namespace Orvek::VisualScript
