/*
 * Converts an entity's script list to and from its scene record. Loading walks the JSON
 * defensively, replacing anything of the wrong form with defaults, and marks each property it
 * finds as overridden. Saving has two paths that must agree: one builds a Json value, the other
 * streams the same content straight to a RecordTextWriter, and both emit overridden properties
 * alone. The numeric type tag stored beside each value picks the union-like member that is read or
 * written, so the three switches on it have to be changed together.
 */
#include "Scene/SceneRecordsScript.h"

#include "ECS/Components/BehaviourComponents.h"
#include <algorithm>
#include <vector>

#include "Scene/RecordTextWriter.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using ECS::ScriptComponent;
using ECS::ScriptInstance;
using ECS::ScriptProperty;
using ECS::ScriptPropertyValue;

namespace {

// Highest tag the switches below handle. A new property type needs this raised too, or the loader
// ignores its tag.
constexpr int32_t kMaxPropertyType = 8;

// The bound counts bytes, not characters. The size test is needed because resize on a shorter
// string would pad it with zero bytes up to the bound.
std::string ReadBoundedString(const Json& value, std::size_t maxBytes)
{
    std::string text = JsonToString(value);
    if (text.size() > maxBytes) {
        text.resize(maxBytes);
    }
    return text;
}

// Expects an integer, which the caller has checked. The number is fetched at 64 bits in its own
// signedness and then narrowed to its low 32 bits, so 4294967295 becomes -1.
int32_t WholeNumberToInt32(const Json& value)
{
    return value.is_number_unsigned() ? static_cast<int32_t>(value.get<uint64_t>())
                                      : static_cast<int32_t>(value.get<int64_t>());
}

// Tags 0 and 8 share intValue. A tag without a case yields null, which the reader then turns back
// into a default value.
Json PropertyValueToJson(const ScriptPropertyValue& value, uint8_t type)
{
    switch (type) {
    case 0:
    case 8: return Json(value.intValue);
    case 1: return WriteRawFloat(value.floatValue);
    case 2: return Json(value.boolValue);
    case 3: return Json(value.stringValue);
    case 4: return SerializeVec2(value.vector2Value);
    case 5: return SerializeVec3(value.vector3Value);
    case 6: return SerializeQuat(value.vector4Value);
    case 7: return Json(value.entityValue);
    default: return Json(nullptr);
    }
}

// Text twin of PropertyValueToJson: a case added to one must be added to the other, or the two
// ways of saving differ.
void WritePropertyValueText(RecordTextWriter& out, const ScriptPropertyValue& value, uint8_t type)
{
    switch (type) {
    case 0:
    case 8: out.Signed(value.intValue); break;
    case 1: out.RawFloat(value.floatValue); break;
    case 2: out.Bool(value.boolValue); break;
    case 3: out.String(value.stringValue); break;
    case 4: out.Vec2(value.vector2Value); break;
    case 5: out.Vec3(value.vector3Value); break;
    case 6: out.Vec4(value.vector4Value); break;
    case 7: out.Unsigned(value.entityValue); break;
    default: out.Value(Json(nullptr)); break;
    }
}

/// The "properties" member of SerializeScriptComponent: overridden properties by name in byte order, the
/// last of two with one name taking the place, as assignment into the object does.
void WritePropertiesText(RecordTextWriter& out, const std::vector<ScriptProperty>& properties)
{
    // Pointers avoid copying the values; they stay valid because the source vector is not touched
    // while they are in use.
    std::vector<const ScriptProperty*> written;
    for (const ScriptProperty& property : properties) {
        if (property.overridden) {
            written.push_back(&property);
        }
    }
    // Without an overridden property the key is left out altogether, just as
    // SerializeScriptComponent drops an empty object.
    if (written.empty()) {
        return;
    }
    // The sort must be stable: equal names keep their order in the vector, so the last of a run is
    // the one added last.
    std::stable_sort(written.begin(), written.end(),
                     [](const ScriptProperty* a, const ScriptProperty* b) { return a->name < b->name; });
    out.Key("properties");
    out.BeginObject();
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Skips all but the last of equal names. With speed=1, health=5, speed=3 the sorted run is
        // health, speed=1, speed=3; index 1 is passed over and speed=3 is written.
        if (i + 1 < written.size() && written[i + 1]->name == written[i]->name) {
            continue;
        }
        const ScriptProperty& property = *written[i];
        out.Key(property.name);
        out.BeginObject();
        out.Key("type");
        out.Unsigned(property.type);
        out.Key("value");
        WritePropertyValueText(out, property.value, property.type);
        out.EndObject();
    }
    out.EndObject();
}

// Text twin of SerializeScriptComponent. Keys go out in byte order (class, enabled, path,
// properties), the same order the property names get, and a component without scripts still writes
// an empty "scripts" array.
void WriteScriptComponentText(RecordTextWriter& out, const ScriptComponent& component)
{
    out.BeginObject();
    out.Key("scripts");
    out.BeginArray();
    for (const ScriptInstance& instance : component.scripts) {
        out.BeginObject();
        out.Key("class");
        out.String(instance.className);
        out.Key("enabled");
        out.Bool(instance.enabled);
        out.Key("path");
        out.String(instance.path);
        WritePropertiesText(out, instance.properties);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

} // namespace

ScriptPropertyValue DeserializeScriptPropertyValue(const Json& value, uint8_t type)
{
    ScriptPropertyValue result;
    switch (type) {
    case 0:
    case 8:
        // Accepts signed and unsigned integers but no fractions: 2.0 is stored as a float, so it
        // leaves the default. The float case below is wider and takes whole numbers too.
        if (value.is_number_integer()) {
            result.intValue = WholeNumberToInt32(value);
        }
        break;
    case 1:
        if (value.is_number()) {
            result.floatValue = value.get<float>();
        }
        break;
    case 2:
        if (value.is_boolean()) {
            result.boolValue = value.get<bool>();
        }
        break;
    case 3:
        if (value.is_string()) {
            result.stringValue = value.get<std::string>();
        }
        break;
    case 4:
        // A short array is refused as a whole instead of being filled in part; extra elements do
        // no harm.
        if (value.is_array() && value.size() >= 2) {
            result.vector2Value = DeserializeVec2(value);
        }
        break;
    case 5:
        if (value.is_array() && value.size() >= 3) {
            result.vector3Value = DeserializeVec3(value);
        }
        break;
    case 6:
        if (value.is_array() && value.size() >= 4) {
            result.vector4Value = DeserializeVec4(value);
        }
        break;
    case 7:
        // A negative number such as -1 is not unsigned, so it leaves the default entity value.
        if (value.is_number_unsigned()) {
            result.entityValue = value.get<uint64_t>();
        }
        break;
    default: break;
    }
    return result;
}

ScriptComponent DeserializeScriptComponent(const Json& record)
{
    ScriptComponent component;
    if (!record.is_object()) {
        return component;
    }
    const auto scripts = record.find("scripts");
    if (scripts == record.end() || !scripts->is_array()) {
        return component;
    }
    // Each element yields an instance, even one that is no object, so positions in the list match
    // the file: [{...}, 5, {...}] gives three scripts, the middle one default.
    for (const Json& element : *scripts) {
        ScriptInstance instance;
        if (element.is_object()) {
            if (const auto path = element.find("path"); path != element.end()) {
                instance.path = ReadBoundedString(*path, kMaxScriptPathBytes);
            }
            if (const auto name = element.find("class"); name != element.end()) {
                instance.className = ReadBoundedString(*name, kMaxScriptClassBytes);
            }
            if (const auto enabled = element.find("enabled"); enabled != element.end()) {
                instance.enabled = JsonToBool(*enabled);
            }
            const auto properties = element.find("properties");
            if (properties != element.end() && properties->is_object()) {
                for (const auto& [name, entry] : properties->items()) {
                    ScriptProperty property;
                    property.name = name;
                    // Set for whatever the file holds, since the writers skip properties without
                    // it and the value would vanish at the next save.
                    property.overridden = true;
                    if (entry.is_object()) {
                        // The type must be settled before the value is read, whichever comes first
                        // in the file. A tag outside 0 to 8 keeps the default type, and the value
                        // is then judged by that.
                        if (const auto type = entry.find("type"); type != entry.end()) {
                            const int32_t tag = JsonToInt32(*type);
                            if (tag >= 0 && tag <= kMaxPropertyType) {
                                property.type = static_cast<uint8_t>(tag);
                            }
                        }
                        if (const auto value = entry.find("value"); value != entry.end()) {
                            property.value = DeserializeScriptPropertyValue(*value, property.type);
                        }
                    }
                    instance.properties.push_back(std::move(property));
                }
            }
        }
        component.scripts.push_back(std::move(instance));
    }
    return component;
}

Json SerializeScriptComponent(const ScriptComponent& component)
{
    Json scripts = Json::array();
    for (const ScriptInstance& instance : component.scripts) {
        Json script = Json::object();
        script["path"] = instance.path;
        script["class"] = instance.className;
        script["enabled"] = instance.enabled;
        Json properties = Json::object();
        for (const ScriptProperty& property : instance.properties) {
            if (property.overridden) {
                // An initializer list of pairs that start with a string becomes an object, so this
                // gives {"type": 1, "value": 2.5}. Assigning by name lets a later duplicate
                // replace an earlier one.
                properties[property.name] =
                    Json{{"type", property.type}, {"value", PropertyValueToJson(property.value, property.type)}};
            }
        }
        if (!properties.empty()) {
            script["properties"] = std::move(properties);
        }
        scripts.push_back(std::move(script));
    }
    return Json{{"scripts", std::move(scripts)}};
}

// Registers the Json reader and writer together with the text writer, so a key changed in one of
// the three must change in the others.
void RegisterScriptRecords(SceneRecordTable& table)
{
    table.Add(WithTextWriter<ScriptComponent, &WriteScriptComponentText>(
        MakeSceneRecord<ScriptComponent, &DeserializeScriptComponent, &SerializeScriptComponent>()));
}

} // namespace Orvek::Scene
