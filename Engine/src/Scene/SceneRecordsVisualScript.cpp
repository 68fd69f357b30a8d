/*
 * Converts a visual script component to and from its scene JSON and registers that pair of
 * functions with the record table. Loading starts from a default component and fills in the parts
 * present, so an absent key leaves the default in place. The graph goes to the node graph
 * converter, variables and node metadata to their own functions here, and numeric map keys through
 * the leading-number parser. A variable's type has to be known before its value, because the type
 * picks which alternative of the value variant is built. Reading, writing and the defaults
 * therefore share one numbering of the alternatives, 0 to 7.
 */
#include "Scene/SceneRecordsVisualScript.h"

#include <cctype>
#include <exception>

#include "ECS/Components/BehaviourComponents.h"
#include "Logging/Logger.h"
#include "Scene/NodeGraphJson.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using ECS::VisualScriptComponent;
using ECS::VisualScriptNodeMeta;
using ECS::VisualScriptVariable;
using VisualScript::PinType;
using VisualScript::Value;

namespace {

// Upper bound for a stored type tag. It holds only while Any is the last enumerator: a type placed
// after it would be refused by DeserializeVisualScriptVariable.
constexpr int32_t kLastPinType = static_cast<int32_t>(PinType::Any);

/// Sign and magnitude of the text's leading number; nothing without digits or above 2^32 - 1.
bool ParseLeading(const std::string& text, bool& negative, uint64_t& magnitude)
{
    std::size_t at = 0;
    // The cast matters for bytes above 127: std::isspace and std::isdigit have undefined behaviour
    // for a negative char.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Marks where digits must begin, after spaces and sign, so that "-" or "  " alone can be told
    // from a number at the end.
    const std::size_t digits = at;
    magnitude = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
        // Testing after each digit keeps the 64-bit product from overflowing: before a
        // multiplication magnitude is at most 4294967295, so the result stays below 43 billion
        // however long the text is.
        if (magnitude > 0xFFFFFFFFull) {
            return false;
        }
        ++at;
    }
    // "12abc" succeeds with 12, while "abc" has consumed no digit and fails.
    return at > digits;
}

/// The alternative a variable of the type holds, or none for the types that carry no value.
std::optional<std::size_t> AlternativeOf(uint8_t type)
{
    // These indices must follow the order of alternatives in Value. DefaultOfAlternative and the
    // in_place_index calls in ReadVariableValue use the same numbers, so reordering the variant
    // means changing all three.
    switch (static_cast<PinType>(type)) {
    case PinType::Bool: return 0;
    case PinType::Int: return 1;
    case PinType::Float: return 2;
    case PinType::String: return 3;
    case PinType::Vector2: return 4;
    case PinType::Vector3: return 5;
    case PinType::Vector4: return 6;
    case PinType::Entity: return 7;
    default: return std::nullopt;
    }
}

// Builds the alternative by position, so that a literal such as 0 cannot convert to a neighbouring
// bool or float. Index 0 takes the default branch and gives false.
Value DefaultOfAlternative(std::size_t alternative)
{
    switch (alternative) {
    case 1: return Value(std::in_place_index<1>, 0);
    case 2: return Value(std::in_place_index<2>, 0.0f);
    case 3: return Value(std::in_place_index<3>);
    case 4: return Value(std::in_place_index<4>);
    case 5: return Value(std::in_place_index<5>);
    case 6: return Value(std::in_place_index<6>);
    case 7: return Value(std::in_place_index<7>, uint64_t{0});
    default: return Value(false);
    }
}

// Builds the value by the declared type, not by the look of the JSON. A vector needs at least its
// own number of elements: for Vector3, [1, 2] returns the unchanged value and [1, 2, 3, 4] uses
// the first three. Types without a value also return it unchanged.
Value ReadVariableValue(const Json& json, uint8_t type, const Value& unchanged)
{
    switch (static_cast<PinType>(type)) {
    case PinType::Bool: return JsonToBool(json);
    case PinType::Float: return Value(std::in_place_index<2>, JsonToFloat(json));
    case PinType::Int: return Value(std::in_place_index<1>, JsonToInt32(json));
    case PinType::String: return Value(std::in_place_index<3>, JsonToString(json));
    case PinType::Vector2:
        return json.is_array() && json.size() >= 2 ? Value(Math::Vector2{JsonToFloat(json[0]), JsonToFloat(json[1])})
                                                   : unchanged;
    case PinType::Vector3:
        return json.is_array() && json.size() >= 3
                   ? Value(Math::Vector3{JsonToFloat(json[0]), JsonToFloat(json[1]), JsonToFloat(json[2])})
                   : unchanged;
    case PinType::Vector4:
        return json.is_array() && json.size() >= 4 ? Value(Math::Vector4{JsonToFloat(json[0]), JsonToFloat(json[1]),
                                                                         JsonToFloat(json[2]), JsonToFloat(json[3])})
                                                   : unchanged;
    case PinType::Entity: return Value(std::in_place_index<7>, JsonToEntityId(json));
    default: return unchanged;
    }
}

Json ValueToJson(const Value& value)
{
    struct Visitor {
        Json operator()(bool flag) const { return flag; }
        Json operator()(int32_t number) const { return number; }
        // Widening to double is exact, so narrowing back gives the same float, though the text can
        // look longer: 0.1f is written as about 0.10000000149.
        Json operator()(float number) const { return static_cast<double>(number); }
        Json operator()(const std::string& text) const { return text; }
        Json operator()(const Math::Vector2& v) const { return Json::array({double(v.x), double(v.y)}); }
        Json operator()(const Math::Vector3& v) const { return Json::array({double(v.x), double(v.y), double(v.z)}); }
        Json operator()(const Math::Vector4& v) const
        {
            return Json::array({double(v.x), double(v.y), double(v.z), double(v.w)});
        }
        Json operator()(uint64_t id) const { return id; }
    };
    return std::visit(Visitor{}, value);
}

void ReadEventNodes(const Json& object, VisualScriptComponent& component)
{
    for (const auto& [key, value] : object.items()) {
        // The try block sits inside the loop so that one bad entry costs only itself and the
        // remaining ones are still read.
        try {
            const std::optional<int32_t> id = ParseLeadingInt32(key);
            if (!id) {
                // Thrown only to reach the catch below, which gives unparsable keys and
                // unconvertible values the same warning.
                throw std::invalid_argument("not a number");
            }
            // Checked before the narrowing cast, which would turn 300 into 44 and overwrite the
            // entry of another event.
            if (*id < 0 || *id > 255) {
                ORVEK_LOG_WARN(EDITOR, "Event node ID out of u8 range: %d", *id);
                continue;
            }
            // Keys that parse to the same number share an entry, so of "7" and "7x" the one
            // visited later wins.
            component.eventNodes[static_cast<uint8_t>(*id)] = JsonToUInt32(value);
        } catch (const std::exception&) {
            ORVEK_LOG_WARN(EDITOR, "Invalid event node ID in scene: %s", key.c_str());
        }
    }
}

void ReadGraphNodeMeta(const Json& object, VisualScriptComponent& component)
{
    for (const auto& [key, value] : object.items()) {
        try {
            // Node ids use the full unsigned range, so there is no further range check as for
            // event nodes. A key of "-1" becomes 4294967295.
            const std::optional<uint32_t> id = ParseLeadingUInt32(key);
            if (!id) {
                throw std::invalid_argument("not a number");
            }
            component.nodeMeta[*id] = DeserializeVisualScriptNodeMeta(value);
        } catch (const std::exception&) {
            ORVEK_LOG_WARN(EDITOR, "Invalid node ID in scene: %s", key.c_str());
        }
    }
}

} // namespace

std::optional<int32_t> ParseLeadingInt32(const std::string& text)
{
    bool negative = false;
    uint64_t magnitude = 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (!ParseLeading(text, negative, magnitude) || magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
        return std::nullopt;
    }
    // Negated in 64 bits because 2147483648 does not fit a positive int32_t.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

std::optional<uint32_t> ParseLeadingUInt32(const std::string& text)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseLeading(text, negative, magnitude)) {
        return std::nullopt;
    }
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

VisualScriptVariable DeserializeVisualScriptVariable(const Json& record)
{
    VisualScriptVariable variable;
    // A record that is no object still yields a default variable, so the component's list keeps an
    // element for it.
    if (!record.is_object()) {
        return variable;
    }
    if (const auto name = record.find("name"); name != record.end()) {
        variable.name = JsonToString(*name);
    }
    if (const auto type = record.find("type"); type != record.end()) {
        const int32_t tag = JsonToInt32(*type);
        // A tag outside the enum leaves the default type, and the value below is then read as that
        // type.
        if (tag >= 0 && tag <= kLastPinType) {
            variable.type = static_cast<uint8_t>(tag);
        }
    }
    if (const auto exposed = record.find("exposed"); exposed != record.end()) {
        variable.exposed = JsonToBool(*exposed);
    }
    // Must stay after the type lookup, since variable.type selects the conversion.
    if (const auto value = record.find("value"); value != record.end()) {
        variable.value = ReadVariableValue(*value, variable.type, variable.value);
    }
    return variable;
}

Json SerializeVisualScriptVariable(const VisualScriptVariable& variable)
{
    Json record = Json::object();
    record["name"] = variable.name;
    record["type"] = variable.type;
    record["exposed"] = variable.exposed ? 1.0 : 0.0;
    // The reader goes by the declared type: a value of another alternative would not read back (a String
    // variable still holding its bool default would fail the load), so such a value is written as the
    // type's default.
    const std::optional<std::size_t> declared = AlternativeOf(variable.type);
    // An Int variable holding the float 2.5 is written as 0. Types without an alternative of their
    // own write whatever is held, which the reader then leaves aside.
    record["value"] = declared && *declared != variable.value.index() ? ValueToJson(DefaultOfAlternative(*declared))
                                                                      : ValueToJson(variable.value);
    return record;
}

VisualScriptNodeMeta DeserializeVisualScriptNodeMeta(const Json& record)
{
    VisualScriptNodeMeta meta;
    if (!record.is_object()) {
        return meta;
    }
    if (const auto type = record.find("nodeType"); type != record.end()) {
        meta.nodeType = JsonToString(*type);
    }
    if (const auto name = record.find("customEventName"); name != record.end()) {
        meta.customEventName = JsonToString(*name);
    }
    if (const auto properties = record.find("properties"); properties != record.end() && properties->is_object()) {
        for (const auto& [key, value] : properties->items()) {
            meta.properties[key] = JsonToString(value);
        }
    }
    return meta;
}

Json SerializeVisualScriptNodeMeta(const VisualScriptNodeMeta& meta)
{
    Json record = Json::object();
    record["nodeType"] = meta.nodeType;
    // Empty names and property maps are left out; the reader then keeps the empty defaults.
    if (!meta.customEventName.empty()) {
        record["customEventName"] = meta.customEventName;
    }
    if (!meta.properties.empty()) {
        record["properties"] = meta.properties;
    }
    return record;
}

VisualScriptComponent DeserializeVisualScriptComponent(const Json& record)
{
    VisualScriptComponent component;
    if (!record.is_object()) {
        return component;
    }
    if (const auto graph = record.find("graph"); graph != record.end() && graph->is_object()) {
        component.graph = DeserializeNodeGraph(*graph);
    }
    if (const auto variables = record.find("variables"); variables != record.end() && variables->is_array()) {
        // Elements are appended in file order, so a variable keeps its position through a save and
        // load.
        for (const Json& element : *variables) {
            component.variables.push_back(DeserializeVisualScriptVariable(element));
        }
    }
    if (const auto events = record.find("eventNodes"); events != record.end() && events->is_object()) {
        ReadEventNodes(*events, component);
    }
    if (const auto custom = record.find("customEventNodes"); custom != record.end() && custom->is_object()) {
        for (const auto& [name, value] : custom->items()) {
            component.customEventNodes[name] = JsonToUInt32(value);
        }
    }
    if (const auto meta = record.find("nodeMeta"); meta != record.end() && meta->is_object()) {
        ReadGraphNodeMeta(*meta, component);
    }
    if (const auto enabled = record.find("enabled"); enabled != record.end()) {
        component.enabled = JsonToBool(*enabled);
    }
    return component;
}

Json SerializeVisualScriptComponent(const VisualScriptComponent& component)
{
    Json record = Json::object();
    record["graph"] = SerializeNodeGraph(component.graph);
    Json variables = Json::array();
    for (const VisualScriptVariable& variable : component.variables) {
        variables.push_back(SerializeVisualScriptVariable(variable));
    }
    record["variables"] = std::move(variables);
    Json events = Json::object();
    for (const auto& [id, node] : component.eventNodes) {
        // The key is a uint8_t, which std::to_string promotes to int: id 7 becomes "7", the
        // decimal form ReadEventNodes parses.
        events[std::to_string(id)] = node;
    }
    record["eventNodes"] = std::move(events);
    // Written only when there are entries, unlike "eventNodes" and "nodeMeta", which appear even
    // as empty objects.
    if (!component.customEventNodes.empty()) {
        Json custom = Json::object();
        for (const auto& [name, node] : component.customEventNodes) {
            custom[name] = node;
        }
        record["customEventNodes"] = std::move(custom);
    }
    Json meta = Json::object();
    for (const auto& [id, entry] : component.nodeMeta) {
        meta[std::to_string(id)] = SerializeVisualScriptNodeMeta(entry);
    }
    record["nodeMeta"] = std::move(meta);
    record["enabled"] = component.enabled;
    return record;
}

// Binds both directions to the component type at compile time, so a change to either function's
// signature has to suit MakeSceneRecord.
void RegisterVisualScriptRecords(SceneRecordTable& table)
{
    table.Add(
        MakeSceneRecord<VisualScriptComponent, &DeserializeVisualScriptComponent, &SerializeVisualScriptComponent>());
}

} // namespace Orvek::Scene
