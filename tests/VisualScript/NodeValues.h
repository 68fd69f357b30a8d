#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ECS/Data/VisualScriptValue.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

namespace Orvek::Testing {

// Pin values by their kind: the value's alternatives are told apart by index, so Int(1) and Id(1) differ.
inline VisualScript::Value Bool(bool v) { return VisualScript::Value(std::in_place_index<0>, v); }
inline VisualScript::Value Int(int32_t v) { return VisualScript::Value(std::in_place_index<1>, v); }
inline VisualScript::Value Float(float v) { return VisualScript::Value(std::in_place_index<2>, v); }
inline VisualScript::Value Text(std::string v) { return VisualScript::Value(std::in_place_index<3>, std::move(v)); }
inline VisualScript::Value Id(uint64_t v) { return VisualScript::Value(std::in_place_index<7>, v); }
inline VisualScript::Value Vec(float x, float y, float z) { return Math::Vector3{x, y, z}; }
inline VisualScript::Value Vec2(float x, float y) { return Math::Vector2{x, y}; }

} // namespace Orvek::Testing
