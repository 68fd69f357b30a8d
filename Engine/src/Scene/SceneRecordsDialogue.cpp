// Records of conversations (dialogue, dialogueBox) and of quests (questFlow, questState). None holds an
// entity id. The conversation being shown, a flow's progress and the box's canvas elements are run-time
// state and never stored.
#include <nlohmann/json.hpp>

#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "Scene/DialogueTreeJson.h"
#include "Scene/NodeGraphJson.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// This limit counts entries; the four below it count bytes, so text with multi-byte characters
// reaches them after fewer characters.
constexpr std::size_t kMaxDialogueLines = 10000;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxChoiceTextBytes = 65536;
constexpr std::size_t kMaxQuestDescriptionBytes = 1048576;
// Valid kinds run from 0 to 7. A new kind needs this number raised, or ReadQuestFlow would load
// its nodes as kind 0.
constexpr uint8_t kQuestNodeKinds = 8;

using DB = DialogueBoxComponent;

// Colours are taken only from an array of at least three numbers; any other shape keeps the default.
constexpr auto kDialogueBoxFields =
    Fields(Field("boxHeight", &DB::boxHeight), Field("boxMargin", &DB::boxMargin), Field("boxPadding", &DB::boxPadding),
           Field("boxColor", &DB::boxColor, kFieldInPlace), Field("boxAlpha", &DB::boxAlpha),
           Field("boxBorderRadius", &DB::boxBorderRadius), Field("speakerFontSize", &DB::speakerFontSize),
           Field("defaultSpeakerColor", &DB::defaultSpeakerColor, kFieldInPlace),
           Field("textFontSize", &DB::textFontSize), Field("textColor", &DB::textColor, kFieldInPlace),
           Field("showPortrait", &DB::showPortrait), Field("portraitSize", &DB::portraitSize),
           Field("choiceSpacing", &DB::choiceSpacing), Field("choiceColor", &DB::choiceColor, kFieldInPlace),
           Field("choiceTextColor", &DB::choiceTextColor, kFieldInPlace), Field("continueText", &DB::continueText),
           Field("continueBlinkSpeed", &DB::continueBlinkSpeed));

using DO = DialogueChoiceOption;

constexpr auto kDialogueChoiceFields = Fields(BoundedField("text", &DO::text, kMaxChoiceTextBytes),
                                              BoundedField("nextDialogueId", &DO::nextDialogueId, kMaxNameBytes));

using DC = DialogueComponent;

// Every line is written, so a list over the limit keeps its first lines rather than losing them all.
constexpr auto kDialogueFields =
    Fields(ListField("dialogueLines", &DC::dialogueLines).AtMostEntries(kMaxDialogueLines, "dialogue"),
           Field("charDelay", &DC::charDelay), BoundedField("speakerName", &DC::speakerName, kMaxNameBytes),
           BoundedField("portraitPath", &DC::portraitPath, kMaxPathBytes),
           BoundedField("typeSound", &DC::typeSound, kMaxPathBytes), Field("playTypeSound", &DC::playTypeSound),
           ListField("choices", &DC::choices, kDialogueChoiceFields));

/// Members of an object of strings; a member of another type raises type error 302.
std::map<std::string, std::string> ReadStringMap(const Json& object)
{
    // Callers check for an object first, because items() would also walk an array and hand out its
    // indexes as keys. The type error is not caught here, so one member that is not a string ends
    // the reading of the whole component.
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : object.items()) {
        map[key] = value.get<std::string>();
    }
    return map;
}

// Starts as an object so that an empty map would give {} and not null, though both callers leave
// an empty map out of the record.
Json WriteStringMap(const std::map<std::string, std::string>& map)
{
    Json out = Json::object();
    for (const auto& [key, value] : map) {
        out[key] = value;
    }
    return out;
}

DialogueComponent ReadDialogue(const Json& record)
{
    // The list covers the plain members, the lines and the choices. The tree and the variables are
    // not in it and are read by hand below, so WriteDialogue has to write them by hand too.
    DialogueComponent dialogue = ReadRecordFields<DialogueComponent>(record, kDialogueFields);
    if (const Json* tree = FindField(record, "dialogueTree"); tree != nullptr && tree->is_object()) {
        dialogue.dialogueTree = DialogueTreeFromJson(*tree);
    }
    // Anything but an object is ignored and the component's default variables stay. Inside an
    // object the values are strict, as ReadStringMap accepts only strings.
    if (const Json* variables = FindField(record, "variables"); variables != nullptr && variables->is_object()) {
        dialogue.variables = ReadStringMap(*variables);
    }
    return dialogue;
}

Json WriteDialogue(const DialogueComponent& dialogue)
{
    Json out = WriteRecordFields(dialogue, kDialogueFields);
    // A tree without nodes is not stored, so its name does not survive a save.
    if (!dialogue.dialogueTree.nodes.empty()) {
        out["dialogueTree"] = DialogueTreeToJson(dialogue.dialogueTree);
    }
    // Left out when empty; ReadDialogue treats the missing member as nothing to read.
    if (!dialogue.variables.empty()) {
        out["variables"] = WriteStringMap(dialogue.variables);
    }
    return out;
}

using QF = QuestFlowComponent;

constexpr auto kQuestFlowFields = Fields(
    Field("startNodeId", &QF::startNodeId, kFieldAsUnsigned), BoundedField("questId", &QF::questId, kMaxNameBytes),
    BoundedField("questTitle", &QF::questTitle, kMaxNameBytes),
    BoundedField("questDescription", &QF::questDescription, kMaxQuestDescriptionBytes), Field("enabled", &QF::enabled));

QuestFlowComponent ReadQuestFlow(const Json& record)
{
    QuestFlowComponent flow = ReadRecordFields<QuestFlowComponent>(record, kQuestFlowFields);
    // The value is passed on whatever its type, so its shape is for DeserializeNodeGraph to judge.
    if (const Json* graph = FindField(record, "graph")) {
        flow.graph = DeserializeNodeGraph(*graph);
    }
    // Node details are stored in a list beside the graph and joined to it by node id. An entry is
    // kept whether or not the graph has a node with that id. Without a usable list, the flow
    // returns with just its fields and graph.
    const Json* meta = FindField(record, "nodeMeta");
    if (meta == nullptr || !meta->is_array()) {
        return flow;
    }
    for (const Json& element : *meta) {
        // value() raises type error 306 for an element that is not an object.
        const uint32_t nodeId = JsonToUInt32(element.value("nodeId", Json(0)));
        const auto nodeType = static_cast<uint8_t>(JsonToUInt32(element.value("nodeType", Json(0))));
        // Finds or creates the entry, so of two elements with the same id the later one wins.
        // Elements without a "nodeId" all share id 0.
        QuestNodeMeta& entry = flow.nodeMeta[nodeId];
        // Kind 7 is kept, while 8 becomes 0.
        entry.nodeType = nodeType < kQuestNodeKinds ? nodeType : 0;
        // Matters when an id is repeated: if the first element for node 5 has properties and the
        // second has none, node 5 ends up with none, not with a mix of both.
        entry.properties.clear();
        if (const auto properties = element.find("properties");
            properties != element.end() && properties->is_object()) {
            entry.properties = ReadStringMap(*properties);
        }
        // Progress is not part of the record, so a loaded node starts as not reached;
        // WriteQuestFlow leaves it out as well.
        entry.reached = false;
    }
    return flow;
}

Json WriteQuestFlow(const QuestFlowComponent& flow)
{
    Json out = WriteRecordFields(flow, kQuestFlowFields);
    out["graph"] = SerializeNodeGraph(flow.graph);
    Json meta = Json::array();
    for (const auto& [nodeId, entry] : flow.nodeMeta) {
        Json element = {{"nodeId", nodeId}, {"nodeType", static_cast<uint32_t>(entry.nodeType)}};
        // Omitted when empty, which reads back the same because the reader clears the properties
        // first.
        if (!entry.properties.empty()) {
            element["properties"] = WriteStringMap(entry.properties);
        }
        meta.push_back(std::move(element));
    }
    out["nodeMeta"] = std::move(meta);
    return out;
}

using QS = QuestStateComponent;

// The objectives are missing from this list on purpose of form: they are read and written by hand
// below, so a change to their members belongs in ReadQuestState and WriteQuestState.
constexpr auto kQuestStateFields =
    Fields(Field("questId", &QS::questId), RangedField("status", &QS::status, 0, 3),
           Field("currentObjective", &QS::currentObjective, kFieldAsNumber), Field("timeElapsed", &QS::timeElapsed));

QuestStateComponent ReadQuestState(const Json& record)
{
    QuestStateComponent state = ReadRecordFields<QuestStateComponent>(record, kQuestStateFields);
    const Json* objectives = FindField(record, "objectiveFlags");
    if (objectives == nullptr || !objectives->is_array()) {
        return state;
    }
    // Objectives are appended in file order and repeated names are kept. An element holding only a
    // name loads as not complete, and one without a name gets an empty name.
    for (const Json& element : *objectives) {
        QuestObjective objective;
        objective.name = JsonToString(element.value("name", Json(std::string()))); // 306 for a non-object
        objective.complete = JsonToBool(element.value("complete", Json(false)));
        state.objectiveFlags.push_back(std::move(objective));
    }
    return state;
}

Json WriteQuestState(const QuestStateComponent& state)
{
    Json out = WriteRecordFields(state, kQuestStateFields);
    // An array from the start, so a quest without objectives stores [] and not null.
    Json objectives = Json::array();
    for (const QuestObjective& objective : state.objectiveFlags) {
        objectives.push_back({{"name", objective.name}, {"complete", objective.complete}});
    }
    out["objectiveFlags"] = std::move(objectives);
    return out;
}

} // namespace

// The dialogue box is fully described by its field list and needs no functions of its own. The
// other three have parts outside their lists, hence the hand-written readers and writers. Their
// descriptions cover the listed fields only: "dialogueTree", "variables", "graph", "nodeMeta" and
// "objectiveFlags" are not in them.
void RegisterDialogueRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<DialogueBoxComponent, kDialogueBoxFields>());
    table.Add(DescribedBy<DialogueComponent, kDialogueFields>(
        MakeSceneRecord<DialogueComponent, &ReadDialogue, &WriteDialogue>()));
    table.Add(DescribedBy<QuestFlowComponent, kQuestFlowFields>(
        MakeSceneRecord<QuestFlowComponent, &ReadQuestFlow, &WriteQuestFlow>()));
    table.Add(DescribedBy<QuestStateComponent, kQuestStateFields>(
        MakeSceneRecord<QuestStateComponent, &ReadQuestState, &WriteQuestState>()));
}

} // namespace Orvek::Scene
