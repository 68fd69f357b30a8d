#pragma once

#include <cstdint>

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct ScriptComponent;
struct ScriptPropertyValue;
} // namespace Orvek::ECS

// The "scriptComponent" record: each script's path, class, enabled flag and the property values the scene sets.
namespace Orvek::Scene {

inline constexpr std::size_t kMaxScriptPathBytes = 4096;
inline constexpr std::size_t kMaxScriptClassBytes = 1024;

ECS::ScriptComponent DeserializeScriptComponent(const Json& record);
/// Every property the scene carries is written back; properties known only from the script are not.
Json SerializeScriptComponent(const ECS::ScriptComponent& component);
/// The member selected by the tag when the JSON value has the form the tag accepts; otherwise all zero.
ECS::ScriptPropertyValue DeserializeScriptPropertyValue(const Json& value, uint8_t type);

} // namespace Orvek::Scene
