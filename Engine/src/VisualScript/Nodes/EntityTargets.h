#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ECS/World.h"
#include "VisualScript/NodeDefinition.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

// What the node families that act on an entity's components share: which entity an "Entity" input names,
// its component, and the setter and getter bodies built from one field access.
namespace Orvek::VisualScript {

inline Value EntityValue(uint64_t entity) { return Value(std::in_place_index<7>, entity); }

/// The entity that input k names: a uint64 other than 0, else the graph's own entity.
inline ECS::Entity TargetEntity(const ExecutionContext& context, const std::vector<Value>& inputs, std::size_t k = 0)
{
    const uint64_t* id = k < inputs.size() ? std::get_if<uint64_t>(&inputs[k]) : nullptr;
    return id != nullptr && *id != 0 ? *id : context.self;
}

/// The T of the entity that input 0 names; null without a World, with a target of 0 or without a T.
template <typename T>
T* TargetComponent(const ExecutionContext& context, const std::vector<Value>& inputs)
{
    const ECS::Entity target = TargetEntity(context, inputs);
    return context.world != nullptr && target != ECS::kNullEntity ? context.world->GetComponent<T>(target) : nullptr;
}

/// Body of a setter: write(component, inputs) on the target's T when it has one; the flow goes on either way.
template <typename T, typename Write>
ExecuteFunction SetOn(Write write)
{
    return [write](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
        context.nextExecIndex = 0;
        if (T* component = TargetComponent<T>(context, inputs)) {
            write(*component, inputs);
        }
    };
}

/// Body of a getter: read(component) of the target's T, or fallback when there is none.
template <typename T, typename Read>
EvaluateFunction GetFrom(Read read, Value fallback)
{
    return [read, fallback](const ExecutionContext& context, const std::vector<Value>& inputs) {
        const T* component = TargetComponent<T>(context, inputs);
        return component != nullptr ? Value(read(*component)) : fallback;
    };
}

} // namespace Orvek::VisualScript
