#pragma once

#include <utility>

#include "ECS/Data/VisualScriptValue.h"
#include "Math/Vector3.h"
#include "VisualScript/NodeDefinition.h"

// The flags and values most node families build their nodes with.
namespace Orvek::VisualScript {

/// A node without execution pins, evaluated when an input asks for it.
inline constexpr int kPure = FlagBits(NodeFlag::Pure);
/// A pure node the editor draws as an operator.
inline constexpr int kOperator = NodeFlag::Pure | NodeFlag::Operator;

/// The zero vector, the default of the position, velocity and direction pins.
inline constexpr Math::Vector3 kZero{0.0f, 0.0f, 0.0f};
/// Vectors no longer than this are not normalised: the direction would be noise.
inline constexpr float kShortestNormalisable = 0.0001f;

/// A Float output (the Value's float alternative, not one of its integer ones).
inline Value FloatValue(float v) { return Value(std::in_place_index<2>, v); }

} // namespace Orvek::VisualScript
