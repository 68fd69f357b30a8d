/*
 * Pins down how AI data in scene files is read and written, above all what happens to values that
 * are malformed, absent or of the wrong type. A table of small JSON records drives the
 * aiController and behaviorTree cases; the other tests call the node graph and blackboard
 * functions directly or load a whole scene. The recurring rule is that many odd values are
 * replaced by a default or converted, while certain wrong types make the load fail with the JSON
 * error text.
 */
#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/NodeGraphJson.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsAI.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// Reads names a record, its JSON text, the path of a value within the record, and the value
// expected there; Fails gives the expected error text instead. Which of the two applies depends on
// where the odd value sits: a patrol point that is too short or not an array becomes 0,0,0, but a
// string among three coordinates fails the load. Booleans are accepted as numbers and numbers as
// booleans in the cases below, so a fieldOfView of true reads as 1.0.
TEST(AIRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // Node types are cut to eight bits before the range check: 275 becomes 275 - 256 = 19 and is
    // kept, while 25 is out of range and becomes 0. When two nodeMeta entries share an id, the
    // later one wins.
    const char* bt = "behaviorTree";
    // A blackboard value with a missing or unknown type is treated as a string. That is why a bare
    // 5 fails with "must be string", and why "Vector3" with a capital letter keeps "up" as text.
    // An entry with no val at all becomes the bool false.
    Testing::RunRecordCases({
        Keeps("aiController", "{}", "", 21),
        Reads("aiController", "{}", "/patrolPoints", Json::array()),
        Reads("aiController", "{}", "/debugDrawDetection", 0.0),
        Reads("aiController", R"({"patrolPoints": [[1, 0, 2], [4, 0, 2]]})", "/patrolPoints", {{1, 0, 2}, {4, 0, 2}}),
        Reads("aiController", R"({"patrolPoints": [[1, 2], 7]})", "/patrolPoints", {{0, 0, 0}, {0, 0, 0}}),
        Reads("aiController", R"({"patrolPoints": {}})", "/patrolPoints", Json::array()),
        Fails("aiController", R"({"patrolPoints": [[1, "up", 2]]})", "type must be number, but is string"),
        Reads("aiController", R"({"debugDrawDetection": true})", "/debugDrawDetection", 1.0),
        Reads("aiController", R"({"patrolLoop": 0})", "/patrolLoop", false),
        Fails("aiController", R"({"fieldOfView": "wide"})", "type must be number, but is string"),
        Reads("aiController", R"({"fieldOfView": true})", "/fieldOfView", 1.0),
        Reads("aiController", R"({"moveSpeed": 1e-7})", "/moveSpeed", 0.0),
        Reads("aiController", R"({"state": 3, "patrolIndex": 2})", "/state", nullptr),

        Keeps(bt, "{}", "", 7),
        Reads(bt, "{}", "/nodeMeta", Json::array()),
        Reads(bt, "{}", "/blackboardDefaults", Json::array()),
        Reads(bt, R"({"graph": 5})", "/graph",
              {{"nextNodeId", 1},
               {"nextPinId", 1},
               {"nextLinkId", 1},
               {"nodes", Json::array()},
               {"links", Json::array()}}),
        Reads(bt, R"({"nodeMeta": [{"nodeId": 4, "nodeType": 12, "properties": {"duration": "1.5"}}]})", "/nodeMeta",
              {{{"nodeId", 4}, {"nodeType", 12}, {"properties", {{"duration", "1.5"}}}}}),
        Reads(bt, R"({"nodeMeta": [{"nodeId": 4, "nodeType": 25}]})", "/nodeMeta/0/nodeType", 0),
        Reads(bt, R"({"nodeMeta": [{"nodeId": 4, "nodeType": 275}]})", "/nodeMeta/0/nodeType", 19),
        Reads(bt, R"({"nodeMeta": [{"nodeId": 4, "nodeType": 2}, {"nodeId": 4, "nodeType": 1}]})", "/nodeMeta",
              {{{"nodeId", 4}, {"nodeType", 1}}}),
        Reads(bt, R"({"nodeMeta": {"nodeId": 4}})", "/nodeMeta", Json::array()),
        Fails(bt, R"({"nodeMeta": [3]})", "cannot use value() with number"),
        Fails(bt, R"({"nodeMeta": [{"nodeId": "4"}]})", "type must be number, but is string"),
        Fails(bt, R"({"nodeMeta": [{"nodeId": 4, "properties": {"count": 3}}]})", "type must be string, but is number"),
        Fails(bt, R"({"rootNodeId": "1"})", "type must be number, but is string"),
        Reads(bt, R"({"blackboardDefaults": [{"key": "speed", "val": {"type": "bool", "value": 1}}]})",
              "/blackboardDefaults/0/val", {{"type", "bool"}, {"value", true}}),
        Reads(bt, R"({"blackboardDefaults": [{"key": "speed", "val": {"type": "float", "value": 2}}]})",
              "/blackboardDefaults/0/val/value", 2.0),
        Fails(bt, R"({"blackboardDefaults": [{"key": "n", "val": {"value": 5}}]})",
              "type must be string, but is number"),
        Reads(bt, R"({"blackboardDefaults": [{"key": "home", "val": {"type": "vector3"}}]})",
              "/blackboardDefaults/0/val/value", {0, 0, 0}),
        Fails(bt, R"({"blackboardDefaults": [{"key": "t", "val": {"type": "entity", "value": true}}]})",
              "type must be number, but is boolean"),
        Fails(bt, R"({"blackboardDefaults": [{"key": "t", "val": 4}]})", "cannot use value() with number"),
        Reads(bt, R"({"blackboardDefaults": [{"key": "x"}]})", "/blackboardDefaults/0",
              {{"key", "x"}, {"val", {{"type", "bool"}, {"value", false}}}}),
        Reads(bt, R"({"blackboardDefaults": [{"key": "w", "val": {"type": "Vector3", "value": "up"}}]})",
              "/blackboardDefaults/0/val", {{"type", "string"}, {"value", "up"}}),
        Reads(bt, R"({"debugEnabled": true})", "/debugEnabled", 1.0),
        Reads(bt, R"({"tickInterval": 0.25, "enabled": 0})", "/enabled", false),
        Fails(bt, R"({"graph": {"nodes": [{"id": 1, "inputs": [{"id": "a"}]}]}})",
              "type must be number, but is string"),
        Fails(bt, R"({"graph": {"links": [7]}})", "cannot use value() with number"),
    });
}

TEST(AIRecordTest, GraphDocumentRoundTripsAndKeepsItsDefaults)
{
    const Json document = Json::parse(R"({
        "nextNodeId": 9, "nextPinId": 30, "nextLinkId": 4,
        "nodes": [{"id": 1, "title": "Root", "position": [5], "headerColor": [1, 0], "flags": 2, "userData": 77,
                   "inputs": [{"id": 10, "name": "in", "nodeId": 1}],
                   "outputs": [{"id": 11, "type": 3, "kind": 1, "nodeId": 1}]},
                  {"id": 2, "position": [1.5, -2.25], "headerColor": [0.1, 0.2, 0.3]}],
        "links": [{"id": 3, "startPinId": 11, "endPinId": 20, "userData": 5}]})");
    // The document is uneven on purpose: node 1 has a position and a colour that are too short,
    // and the link ends at pin 20, which no node owns. Reading must still keep both nodes and the
    // link.
    const VisualScript::NodeGraph graph = DeserializeNodeGraph(document);
    ASSERT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nodes[0].positionX, 0.0f) << "a position of one number keeps 0, 0";
    EXPECT_EQ(graph.nodes[0].headerColorB, 0.6f) << "a colour of two numbers keeps the default";
    EXPECT_EQ(graph.nodes[0].inputs[0].type, 0u) << "no type: an Exec pin";
    EXPECT_EQ(graph.nodes[1].positionY, -2.25f);
    // The owner is found through the pin: 11 is an output of node 1. An unknown pin gives 0, which
    // cannot clash with a fresh graph's ids, as those start at 1.
    EXPECT_EQ(graph.GetPinNodeId(11), 1u);
    EXPECT_EQ(graph.GetPinNodeId(99), 0u);
    EXPECT_EQ(graph.GetLinksForPin(11), std::vector<uint32_t>{3});

    // Compares two written forms, not the output with the input: the first read already replaces
    // the short fields by defaults, so the original text would not match.
    const VisualScript::NodeGraph again = DeserializeNodeGraph(SerializeNodeGraph(graph));
    EXPECT_EQ(SerializeNodeGraph(again), SerializeNodeGraph(graph));
    // Needed beside the comparison above: a field the writer dropped would be absent from both
    // forms, and they would still be equal.
    EXPECT_EQ(again.nextPinId, 30u);
    EXPECT_EQ(again.nodes[0].userData, 77u);
    EXPECT_EQ(again.links[0].userData, 5u);
    EXPECT_EQ(again.nodes[0].outputs[0].kind, 1u);
    // An empty object is a valid graph, with no nodes and the counters at 1.
    EXPECT_EQ(SerializeNodeGraph(DeserializeNodeGraph(Json::object())),
              Json::parse(R"({"nextNodeId": 1, "nextPinId": 1, "nextLinkId": 1, "nodes": [], "links": []})"));
}

TEST(AIRecordTest, EntityBlackboardDefaultsNameTheLoadedEntities)
{
    // Entity values are saved ids: after the load they name the entity that had that id, or none.
    const char* scene = R"({"formatVersion": 1, "entities": [
        {"id": 40, "name": "Guard", "behaviorTree": {"blackboardDefaults": [
            {"key": "ally", "val": {"type": "entity", "value": 41}},
            {"key": "gone", "val": {"type": "entity", "value": 999}},
            {"key": "none", "val": {"type": "entity", "value": 0}},
            {"key": "count", "val": {"type": "int", "value": 41}}]}},
        {"id": 41, "name": "Ally"}]})";
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(scene, true);
    ASSERT_TRUE(result.success) << result.error;
    // Created entities are listed in file order, so index 0 is Guard and index 1 is Ally.
    const auto* tree = world.GetComponent<ECS::BehaviorTreeComponent>(result.createdEntities[0]);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->blackboardDefaults.size(), 4u);
    // Saved id 41 has been replaced by the id Ally received in this world, which need not be 41.
    // The uint64_t matters: it marks the value as an entity, where int32_t would make it an int.
    EXPECT_EQ(tree->blackboardDefaults[0].value, ECS::BlackboardValue(uint64_t{result.createdEntities[1]}));
    // No entity in the file had id 999, so the reference becomes 0, the same as an explicit
    // "none".
    EXPECT_EQ(tree->blackboardDefaults[1].value, ECS::BlackboardValue(uint64_t{0}));
    EXPECT_EQ(tree->blackboardDefaults[2].value, ECS::BlackboardValue(uint64_t{0}));
    // Holds the same number as the ally reference but has type int, so the remapping must leave it
    // alone.
    EXPECT_EQ(tree->blackboardDefaults[3].value, ECS::BlackboardValue(int32_t{41})) << "only entity values";
    EXPECT_EQ(tree->nodeMeta.size(), 0u);
}

// The C++ type of the argument alone selects the type name, so callers must pass exactly the type
// they mean: uint64_t writes "entity" and int32_t writes "int".
TEST(AIRecordTest, BlackboardValuesWriteTheirTypeNames)
{
    // 0.1f is not exactly 0.1; widened to double it is 0.10000000149011612. Writing a shortened
    // 0.1 would fail here.
    EXPECT_EQ(SerializeBlackboardValue(0.1f), Json::parse(R"({"type": "float", "value": 0.10000000149011612})"))
        << "floats at their exact value";
    EXPECT_EQ(SerializeBlackboardValue(Math::Vector3{0.5f, 2, 3}),
              Json::parse(R"({"type": "vector3", "value": [0.5, 2.0, 3.0]})"));
    EXPECT_EQ(SerializeBlackboardValue(uint64_t{12}), Json::parse(R"({"type": "entity", "value": 12})"));
    EXPECT_EQ(SerializeBlackboardValue(std::string("a")), Json::parse(R"({"type": "string", "value": "a"})"));
    EXPECT_EQ(SerializeBlackboardValue(int32_t{-3}), Json::parse(R"({"type": "int", "value": -3})"));
}

} // namespace
} // namespace Orvek::Scene
