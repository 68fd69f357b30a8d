#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvek::ECS {
struct ScriptProperty;
struct ScriptPropertyValue;
} // namespace Orvek::ECS

// Property annotations of script classes, such as `[Property Range(0, 10)] float speed = 4.5;`, found in the
// source text. The scanners are written out by hand: a regular-expression engine that recurses per character
// would overflow the stack on a long script.
namespace Orvek::Scripting {

/// Kind of a property value; stored as ScriptProperty::type.
enum class ScriptPropertyType : uint8_t {
    Int = 0,
    Float = 1,
    Bool = 2,
    String = 3,
    Vector2 = 4,
    Vector3 = 5,
    Vector4 = 6,
    Entity = 7,
    Enum = 8, ///< only from scene files
};

/// One annotation as written in the source.
struct ParsedScriptProperty {
    std::string name;
    std::string typeName;
    std::string defaultText; ///< after "=", trailing spaces removed; empty without an initialiser
    ScriptPropertyType type = ScriptPropertyType::Float;
    float min = 0.0f;
    float max = 0.0f;
    bool hasRange = false;
    std::string tooltip;
    std::string header;

    bool operator==(const ParsedScriptProperty&) const = default;
};

/// Every annotated field declaration of the text, in source order (comments and strings are not skipped).
std::vector<ParsedScriptProperty> ParseScriptProperties(std::string_view source);
/// The kind of a declared type name; unknown names are Float.
ScriptPropertyType ParsePropertyType(std::string_view typeName);
/// The typed value of an initialiser text; a text that does not convert logs a warning and gives zeros.
ECS::ScriptPropertyValue ParseDefaultValue(const std::string& text, ScriptPropertyType type);
/// A property with the parsed default as both its default and its value, not overridden.
ECS::ScriptProperty ToScriptProperty(const ParsedScriptProperty& parsed);
/// Merges annotations into an instance's properties by name: new names are appended; for names the scene
/// set, the declaration's type, default, range, tooltip and header replace the old ones, the value stays.
void MergeScriptProperties(std::vector<ECS::ScriptProperty>& properties,
                           const std::vector<ParsedScriptProperty>& parsed);

} // namespace Orvek::Scripting
