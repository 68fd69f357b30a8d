/*
 * Converts dialogue trees to and from JSON. Reading descends from the tree to its nodes and from
 * there to choices and conditions, starting from default-constructed values and overwriting the
 * fields whose keys are present. Writing mirrors that descent with the same key names, so a key
 * renamed on one side must be renamed on the other. Enums for node types and operators are stored
 * as names, and the two name tables serve both directions.
 */
#include "Scene/DialogueTreeJson.h"

#include <array>
#include <string_view>

namespace Orvek::Scene {

using GUI::DialogueChoice;
using GUI::DialogueCondition;
using GUI::DialogueConditionSource;
using GUI::DialogueNode;
using GUI::DialogueNodeType;
using GUI::DialogueOperator;
using GUI::DialogueTree;

namespace {

// Indexed by the type's value.
constexpr std::array<std::string_view, 10> kTypeNames = {
    "Text", "Choice", "Condition", "SetVariable", "Event", "Root", "End", "QuestAction", "PlayCinematic", "SetGameFlag",
};
// Indexed by the operator's value. Entry 0 is also the fallback when reading an unmatched name and
// when writing a value past the table.
constexpr std::array<std::string_view, 4> kOperatorNames = {"Equals", "NotEquals", "GreaterThan", "LessThan"};

// The matching index becomes the enum value: "Event" stands at index 4, so it gives the type with
// value 4. The table and the enum must therefore change order together.
DialogueNodeType TypeFromName(const std::string& name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name) {
            return static_cast<DialogueNodeType>(i);
        }
    }
    return DialogueNodeType::Text; // names are case-sensitive; "Unknown" lands here too
}

// The search starts at 1 because entry 0 equals the fallback. An empty name, which is what
// ReadCondition passes when "op" is absent, also ends as Equals.
DialogueOperator OperatorFromName(const std::string& name)
{
    for (std::size_t i = 1; i < kOperatorNames.size(); ++i) {
        if (kOperatorNames[i] == name) {
            return static_cast<DialogueOperator>(i);
        }
    }
    return DialogueOperator::Equals;
}

// Each reader leaves its field alone when the key is absent; a present key of the wrong type raises.
void ReadString(const Json& object, const char* key, std::string& field)
{
    if (const auto found = object.find(key); found != object.end()) {
        field = found->get<std::string>();
    }
}

void ReadDialogueUInt32(const Json& object, const char* key, uint32_t& field)
{
    if (const auto found = object.find(key); found != object.end()) {
        // JsonToUInt32 would accept true as 1, so anything that is not a number is stopped here.
        // Asking for a double raises for booleans as well as for strings and null.
        if (!found->is_number()) {
            (void)found->get<double>(); // raises "type must be number"
        }
        // Fractions are cut and large values wrap: 3.7 reads as 3.
        field = JsonToUInt32(*found);
    }
}

void ReadInt32(const Json& object, const char* key, int32_t& field)
{
    // The signed value travels as its 32-bit pattern. A stored -1 becomes 4294967295 in bits and
    // -1 again after the cast back, and with the key absent the old field returns unchanged.
    uint32_t bits = static_cast<uint32_t>(field);
    ReadDialogueUInt32(object, key, bits);
    field = static_cast<int32_t>(bits);
}

void ReadUInt8(const Json& object, const char* key, uint8_t& field)
{
    uint32_t wide = field;
    ReadDialogueUInt32(object, key, wide);
    // Keeps the low eight bits, so 300 is read as 44.
    field = static_cast<uint8_t>(wide);
}

/// The first count numbers of an array of at least count numbers; null for any other shape.
const Json* NumberArray(const Json& object, const char* key, std::size_t count)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() < count) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // One element that is not a number, a boolean included, rejects the whole array, and the
        // caller then keeps its default instead of raising an error.
        if (!(*found)[i].is_number()) {
            return nullptr;
        }
    }
    // Points into object, so the result must not outlive it or be used after the array changes.
    return &*found;
}

// A value that is not an object gives a default condition, which is not reported.
DialogueCondition ReadCondition(const Json& object)
{
    DialogueCondition condition;
    if (!object.is_object()) {
        return condition;
    }
    // Seeded from the default so that an absent "source" changes nothing; WriteCondition leaves
    // the key out for Variable.
    uint8_t source = static_cast<uint8_t>(condition.source);
    ReadUInt8(object, "source", source);
    condition.source = static_cast<DialogueConditionSource>(source);
    ReadString(object, "variable", condition.variable);
    std::string op;
    ReadString(object, "op", op);
    condition.op = OperatorFromName(op);
    ReadString(object, "value", condition.value);
    return condition;
}

// The condition is read whenever its key is present, even if hasCondition is false, so a
// switched-off condition survives loading and saving.
DialogueChoice ReadChoice(const Json& object)
{
    DialogueChoice choice;
    if (!object.is_object()) {
        return choice;
    }
    ReadString(object, "text", choice.text);
    ReadDialogueUInt32(object, "targetNodeId", choice.targetNodeId);
    if (const auto found = object.find("hasCondition"); found != object.end()) {
        // Strict: a number such as 1 raises here, as get<bool> takes JSON booleans alone.
        choice.hasCondition = found->get<bool>();
    }
    if (const auto found = object.find("showCondition"); found != object.end()) {
        choice.showCondition = ReadCondition(*found);
    }
    return choice;
}

// Fields are read whatever the node's type is, so data belonging to another type is kept. A value
// that is not an object still yields a default node.
DialogueNode ReadNode(const Json& object)
{
    DialogueNode node;
    if (!object.is_object()) {
        return node;
    }
    ReadDialogueUInt32(object, "id", node.id);
    if (const auto found = object.find("type"); found != object.end()) {
        node.type = TypeFromName(found->get<std::string>());
    }
    ReadString(object, "speakerName", node.speakerName);
    ReadString(object, "text", node.text);
    ReadDialogueUInt32(object, "nextNodeId", node.nextNodeId);
    ReadDialogueUInt32(object, "trueNodeId", node.trueNodeId);
    ReadDialogueUInt32(object, "falseNodeId", node.falseNodeId);
    ReadString(object, "variableName", node.variableName);
    ReadString(object, "variableValue", node.variableValue);
    ReadString(object, "eventName", node.eventName);
    ReadUInt8(object, "questAction", node.questAction);
    ReadString(object, "questId", node.questId);
    ReadInt32(object, "questObjectiveIndex", node.questObjectiveIndex);
    ReadString(object, "cinematicEntityName", node.cinematicEntityName);
    ReadString(object, "gameFlagKey", node.gameFlagKey);
    ReadString(object, "gameFlagValue", node.gameFlagValue);
    // Extra elements are ignored, so a four-number colour is read by its first three.
    if (const Json* colour = NumberArray(object, "speakerColor", 3)) {
        node.speakerColor = {(*colour)[0].get<float>(), (*colour)[1].get<float>(), (*colour)[2].get<float>()};
    }
    if (const Json* position = NumberArray(object, "editorPosition", 2)) {
        node.editorPosition = {(*position)[0].get<float>(), (*position)[1].get<float>()};
    }
    if (const auto found = object.find("condition"); found != object.end()) {
        node.condition = ReadCondition(*found);
    }
    if (const auto found = object.find("choices"); found != object.end() && found->is_array()) {
        for (const Json& choice : *found) {
            // One choice is added per element, in order, even for an element that is not an
            // object, so positions match the document.
            node.choices.push_back(ReadChoice(choice));
        }
    }
    return node;
}

Json WriteCondition(const DialogueCondition& condition)
{
    Json out = Json::object();
    // On reading, the missing key leaves DialogueCondition's own default source, so that default
    // has to stay Variable for this omission to round-trip.
    if (condition.source != DialogueConditionSource::Variable) {
        out["source"] = static_cast<uint32_t>(condition.source);
    }
    out["variable"] = condition.variable;
    const auto op = static_cast<std::size_t>(condition.op);
    // The bound check keeps an out-of-range operator from indexing past the table.
    out["op"] = std::string(op < kOperatorNames.size() ? kOperatorNames[op] : kOperatorNames[0]);
    out["value"] = condition.value;
    return out;
}

Json WriteNode(const DialogueNode& node)
{
    Json out = Json::object();
    const auto type = static_cast<std::size_t>(node.type);
    out["id"] = node.id;
    out["type"] = std::string(type < kTypeNames.size() ? kTypeNames[type] : "Unknown");
    out["speakerName"] = node.speakerName;
    out["text"] = node.text;
    // Raw floats skip the rounding to six decimals, so finite components read back exactly;
    // non-finite ones are written as 0.
    out["speakerColor"] = Json::array(
        {WriteRawFloat(node.speakerColor.x), WriteRawFloat(node.speakerColor.y), WriteRawFloat(node.speakerColor.z)});
    out["nextNodeId"] = node.nextNodeId;
    out["trueNodeId"] = node.trueNodeId;
    out["falseNodeId"] = node.falseNodeId;
    out["variableName"] = node.variableName;
    out["variableValue"] = node.variableValue;
    out["eventName"] = node.eventName;
    out["questAction"] = static_cast<uint32_t>(node.questAction);
    out["questId"] = node.questId;
    out["questObjectiveIndex"] = node.questObjectiveIndex;
    out["cinematicEntityName"] = node.cinematicEntityName;
    out["gameFlagKey"] = node.gameFlagKey;
    out["gameFlagValue"] = node.gameFlagValue;
    out["editorPosition"] = Json::array({WriteRawFloat(node.editorPosition.x), WriteRawFloat(node.editorPosition.y)});
    // Written for every node, not just condition nodes, to match the unconditional reading in
    // ReadNode.
    out["condition"] = WriteCondition(node.condition);
    Json choices = Json::array();
    for (const DialogueChoice& choice : node.choices) {
        // Each inner pair starts with a string, which makes the JSON library build an object here
        // and not an array of arrays. Every entry must keep that shape.
        choices.push_back({{"text", choice.text},
                           {"targetNodeId", choice.targetNodeId},
                           {"hasCondition", choice.hasCondition},
                           {"showCondition", WriteCondition(choice.showCondition)}});
    }
    out["choices"] = std::move(choices);
    return out;
}

} // namespace

DialogueTree DialogueTreeFromJson(const Json& document)
{
    DialogueTree tree;
    if (!document.is_object()) {
        return tree;
    }
    ReadString(document, "treeName", tree.treeName);
    // The root and the next id come from the document as stored; neither is derived from or
    // checked against the nodes.
    ReadDialogueUInt32(document, "rootNodeId", tree.rootNodeId);
    ReadDialogueUInt32(document, "nextId", tree.nextId);
    if (const auto found = document.find("nodes"); found != document.end() && found->is_array()) {
        tree.nodes.reserve(found->size());
        for (const Json& node : *found) {
            // Node order is preserved, and an element that is not an object still takes its place
            // as a default node.
            tree.nodes.push_back(ReadNode(node));
        }
    }
    return tree;
}

Json DialogueTreeToJson(const DialogueTree& tree)
{
    Json nodes = Json::array();
    for (const DialogueNode& node : tree.nodes) {
        nodes.push_back(WriteNode(node));
    }
    // Four string-keyed pairs form an object; a tree without nodes still writes "nodes" as an
    // empty array.
    return {{"treeName", tree.treeName},
            {"rootNodeId", tree.rootNodeId},
            {"nextId", tree.nextId},
            {"nodes", std::move(nodes)}};
}

} // namespace Orvek::Scene
