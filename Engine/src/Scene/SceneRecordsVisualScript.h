#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct VisualScriptComponent;
struct VisualScriptVariable;
struct VisualScriptNodeMeta;
} // namespace Orvek::ECS

// The "visualScript" record: graph, variables, event and custom-event entry nodes, node metadata and the enabled
// flag. Malformed "eventNodes" and "nodeMeta" entries are skipped with a warning; other wrong types fail the load.
namespace Orvek::Scene {

ECS::VisualScriptComponent DeserializeVisualScriptComponent(const Json& record);
Json SerializeVisualScriptComponent(const ECS::VisualScriptComponent& component);

ECS::VisualScriptVariable DeserializeVisualScriptVariable(const Json& record);
/// A variable's value is written as its declared type; one holding another alternative writes that type's
/// default, so the scene reads back.
Json SerializeVisualScriptVariable(const ECS::VisualScriptVariable& variable);
ECS::VisualScriptNodeMeta DeserializeVisualScriptNodeMeta(const Json& record);
Json SerializeVisualScriptNodeMeta(const ECS::VisualScriptNodeMeta& meta);

/// Parses a leading decimal number in 32 bits as the standard conversions do (white space, sign, digits,
/// anything after ignored); nothing without digits or beyond the range. Unsigned negates modulo 2^32.
std::optional<int32_t> ParseLeadingInt32(const std::string& text);
std::optional<uint32_t> ParseLeadingUInt32(const std::string& text);

} // namespace Orvek::Scene
