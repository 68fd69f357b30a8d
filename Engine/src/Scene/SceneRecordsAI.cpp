/*
 * Turns the two AI components into JSON scene records and back, and registers both with the scene
 * record table. The controller goes through one field table that serves reading and writing alike,
 * while the behaviour tree has its own reader and writer because it nests a node graph, a map of
 * node settings and a list of typed blackboard values. A tree loads in two steps: the reader
 * builds the component with entity ids as they were saved, and the remap hook later swaps those
 * for the ids of the entities the load created. Sections of the wrong shape are ignored, but a
 * list element that is no object raises an exception that nothing here catches.
 */
#include "Scene/SceneRecordsAI.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Scene/NodeGraphJson.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using ECS::AIControllerComponent;
using ECS::BehaviorTreeComponent;
using ECS::BehaviorTreeNodeMeta;
using ECS::BlackboardValue;

namespace {

// The run-time fields (state, target, timers, patrol progress) are never stored: a loaded agent starts idle.
constexpr auto kAIControllerFields = Fields(
    Field("detectionRange", &AIControllerComponent::detectionRange),
    Field("attackRange", &AIControllerComponent::attackRange),
    Field("loseTargetRange", &AIControllerComponent::loseTargetRange),
    Field("fieldOfView", &AIControllerComponent::fieldOfView), Field("moveSpeed", &AIControllerComponent::moveSpeed),
    Field("turnSpeed", &AIControllerComponent::turnSpeed),
    Field("stoppingDistance", &AIControllerComponent::stoppingDistance),
    Field("attackCooldown", &AIControllerComponent::attackCooldown),
    Field("attackDamage", &AIControllerComponent::attackDamage),
    ListField("patrolPoints", &AIControllerComponent::patrolPoints),
    Field("patrolWaitTime", &AIControllerComponent::patrolWaitTime),
    Field("patrolLoop", &AIControllerComponent::patrolLoop), Field("useNavmesh", &AIControllerComponent::useNavmesh),
    Field("repathInterval", &AIControllerComponent::repathInterval),
    Field("arrivalRadius", &AIControllerComponent::arrivalRadius),
    Field("chaseSpeed", &AIControllerComponent::chaseSpeed), Field("fleeSpeed", &AIControllerComponent::fleeSpeed),
    Field("fleeDistance", &AIControllerComponent::fleeDistance),
    Field("debugDrawPath", &AIControllerComponent::debugDrawPath),
    Field("debugDrawDetection", &AIControllerComponent::debugDrawDetection, kFieldAsNumber),
    Field("is2D", &AIControllerComponent::is2D));

// Node types 0 to 19 are accepted by ReadTreeNodeMeta. A type added past the end needs this count
// raised, or its nodes load as type 0.
constexpr uint32_t kNodeTypeCount = 20;

/// A list element is read by key, so one that is no object raises the JSON library's type error 306.
const Json& RequireTreeObject(const Json& element)
{
    // The call is made for its exception alone, and the result is dropped. The function therefore
    // returns only for an object, and one bad element ends the read of the whole tree instead of
    // being skipped.
    if (!element.is_object()) {
        (void)element.value("key", 0);
    }
    return element;
}

// A key that is not found gives 0, so an entry without "nodeId" is filed under node 0 and one
// without "nodeType" becomes type 0.
uint32_t ReadTreeUInt32(const Json& object, const char* key)
{
    const Json* found = FindField(object, key);
    return found != nullptr ? JsonToUInt32(*found) : 0u;
}

void ReadTreeNodeMeta(const Json& list, BehaviorTreeComponent& tree)
{
    for (const Json& element : list) {
        RequireTreeObject(element);
        const uint32_t nodeId = ReadTreeUInt32(element, "nodeId");
        BehaviorTreeNodeMeta meta;
        meta.nodeType = static_cast<uint8_t>(ReadTreeUInt32(element, "nodeType"));
        // The type is replaced but the entry stays, with its properties: a stored 25 becomes 0, a
        // stored 19 is kept.
        if (meta.nodeType >= kNodeTypeCount) {
            meta.nodeType = 0;
        }
        // Properties that are no object are passed over, unlike a bad list element. Each value
        // goes through JsonToString, because the component keeps node parameters as text.
        if (const Json* properties = FindField(element, "properties");
            properties != nullptr && properties->is_object()) {
            for (const auto& [name, value] : properties->items()) {
                meta.properties[name] = JsonToString(value);
            }
        }
        tree.nodeMeta[nodeId] = std::move(meta); // a repeated id replaces the earlier entry
    }
}

// Entries are appended in file order and duplicates of a key are all kept, unlike node settings,
// where the last one wins. An entry without "key" or "val" is still added, with that member at its
// default.
void ReadBlackboardDefaults(const Json& list, BehaviorTreeComponent& tree)
{
    for (const Json& element : list) {
        RequireTreeObject(element);
        ECS::BlackboardDefault entry;
        if (const Json* key = FindField(element, "key")) {
            entry.key = JsonToString(*key);
        }
        if (const Json* value = FindField(element, "val")) {
            entry.value = DeserializeBlackboardValue(*value);
        }
        tree.blackboardDefaults.push_back(std::move(entry));
    }
}

/// Entity values of the blackboard defaults are saved ids: they name the load's new entities, or none.
void RemapBlackboardEntities(ECS::World& world, ECS::Entity entity, const SavedIdTable& ids)
{
    BehaviorTreeComponent* tree = world.GetComponent<BehaviorTreeComponent>(entity);
    // An entity without a behaviour tree has nothing to remap.
    if (tree == nullptr) {
        return;
    }
    for (ECS::BlackboardDefault& entry : tree->blackboardDefaults) {
        // Entity references are recognised by the uint64_t alternative alone, so an int value of
        // 12 is left as it is while an entity value of 12 becomes the result of Lookup(12). Zero
        // stands for no entity and is not looked up. The pass must run once per load: a second one
        // would take the new ids for saved ones.
        if (auto* saved = std::get_if<uint64_t>(&entry.value); saved != nullptr && *saved != 0) {
            *saved = ids.Lookup(*saved);
        }
    }
}

} // namespace

// Reads through the same table that SerializeAIControllerComponent writes with, so a field added
// there is both saved and loaded.
AIControllerComponent DeserializeAIControllerComponent(const Json& record)
{
    return ReadRecordFields<AIControllerComponent>(record, kAIControllerFields);
}

Json SerializeAIControllerComponent(const AIControllerComponent& ai)
{
    return WriteRecordFields(ai, kAIControllerFields);
}

// The C++ type of each return expression picks the variant alternative, so the zero values must
// have the exact type too: uint64_t{0} keeps an empty entity value an entity, which is what
// RemapBlackboardEntities looks for. For example, type "int" with value 5 gives an int32_t of 5,
// and type "int" without a value gives 0.
BlackboardValue DeserializeBlackboardValue(const Json& value)
{
    RequireTreeObject(value);
    std::string type = "string";
    if (const Json* found = FindField(value, "type")) {
        type = JsonToString(*found);
    }
    const Json* stored = FindField(value, "value");
    if (type == "bool") {
        return stored != nullptr && JsonToBool(*stored);
    }
    if (type == "int") {
        return stored != nullptr ? JsonToInt32(*stored) : 0;
    }
    if (type == "float") {
        return stored != nullptr ? JsonToFloat(*stored) : 0.0f;
    }
    if (type == "vector3") {
        return stored != nullptr ? DeserializeVec3(*stored) : Math::Vector3{};
    }
    if (type == "entity") {
        return stored != nullptr ? JsonToEntityId(*stored) : uint64_t{0};
    }
    // This also catches type names that match none of the above, so such a value is read as text
    // and is saved as "string" from then on.
    return stored != nullptr ? JsonToString(*stored) : std::string();
}

// The case numbers follow the order of the alternatives in BlackboardValue. If that order changes
// without the cases, std::get throws, since the type asked for is no longer the one held. The type
// names must stay equal to those DeserializeBlackboardValue compares against.
Json SerializeBlackboardValue(const BlackboardValue& value)
{
    switch (value.index()) {
    case 0: return {{"type", "bool"}, {"value", std::get<bool>(value)}};
    case 1: return {{"type", "int"}, {"value", std::get<int32_t>(value)}};
    case 2: return {{"type", "float"}, {"value", WriteRawFloat(std::get<float>(value))}};
    case 3: return {{"type", "string"}, {"value", std::get<std::string>(value)}};
    case 4: return {{"type", "vector3"}, {"value", SerializeVec3(std::get<Math::Vector3>(value))}};
    case 5: return {{"type", "entity"}, {"value", std::get<uint64_t>(value)}};
    default: return Json(nullptr);
    }
}

BehaviorTreeComponent DeserializeBehaviorTreeComponent(const Json& record)
{
    BehaviorTreeComponent tree;
    // A record that is no object gives a default tree instead of an exception.
    if (!record.is_object()) {
        return tree;
    }
    if (const Json* graph = FindField(record, "graph")) {
        tree.graph = DeserializeNodeGraph(*graph);
    }
    ReadField(record, "rootNodeId", tree.rootNodeId);
    ReadField(record, "enabled", tree.enabled);
    ReadField(record, "tickInterval", tree.tickInterval);
    ReadField(record, "debugEnabled", tree.debugEnabled);
    // A "nodeMeta" or "blackboardDefaults" that is present but no array counts as absent and
    // leaves its container empty.
    if (const Json* meta = FindField(record, "nodeMeta"); meta != nullptr && meta->is_array()) {
        ReadTreeNodeMeta(*meta, tree);
    }
    if (const Json* defaults = FindField(record, "blackboardDefaults"); defaults != nullptr && defaults->is_array()) {
        ReadBlackboardDefaults(*defaults, tree);
    }
    return tree;
}

Json SerializeBehaviorTreeComponent(const BehaviorTreeComponent& tree)
{
    Json out = Json::object();
    out["graph"] = SerializeNodeGraph(tree.graph);
    out["rootNodeId"] = tree.rootNodeId;
    out["enabled"] = tree.enabled;
    out["tickInterval"] = WriteFloat(tree.tickInterval);
    // Written as a number, while "enabled" above is a JSON boolean; both are read back with
    // ReadField.
    out["debugEnabled"] = tree.debugEnabled ? 1.0 : 0.0;

    // By node id, so that a saved tree reads the same each time it is written.
    std::vector<std::pair<uint32_t, const BehaviorTreeNodeMeta*>> metas;
    metas.reserve(tree.nodeMeta.size());
    for (const auto& [nodeId, meta] : tree.nodeMeta) {
        // Only the address is stored, so no property map is copied for sorting. The pointers hold
        // because the tree is const and outlives the vector.
        metas.emplace_back(nodeId, &meta);
    }
    // Ids are map keys and so never tie, which makes the order fully determined by the id.
    std::sort(metas.begin(), metas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json metaList = Json::array();
    for (const auto& [nodeId, meta] : metas) {
        Json entry = {{"nodeId", nodeId}, {"nodeType", meta->nodeType}};
        // Leaving out an empty map loses nothing, as the reader leaves the properties empty when
        // the key is absent.
        if (!meta->properties.empty()) {
            entry["properties"] = meta->properties;
        }
        metaList.push_back(std::move(entry));
    }
    out["nodeMeta"] = std::move(metaList);

    Json defaults = Json::array();
    for (const ECS::BlackboardDefault& entry : tree.blackboardDefaults) {
        defaults.push_back({{"key", entry.key}, {"val", SerializeBlackboardValue(entry.value)}});
    }
    out["blackboardDefaults"] = std::move(defaults);
    return out;
}

// The tree record is built as a variable so that its remap hook is set before it is added. Without
// the hook, blackboard entity values would keep their saved ids after a load.
void RegisterAIRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<AIControllerComponent, kAIControllerFields>());
    SceneRecord tree =
        MakeSceneRecord<BehaviorTreeComponent, &DeserializeBehaviorTreeComponent, &SerializeBehaviorTreeComponent>();
    tree.remap = &RemapBlackboardEntities;
    table.Add(tree);
}

} // namespace Orvek::Scene
