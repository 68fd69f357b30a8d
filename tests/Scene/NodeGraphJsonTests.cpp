/*
 * Checks that a node graph read from JSON gets defaults for absent keys, answers lookups by id,
 * and comes through a write and a second read unchanged. The sample repeats a node id and a pin
 * id, so lookups must settle on the first match.
 */
#include <gtest/gtest.h>

#include "ECS/Data/NodeGraph.h"
#include "Scene/NodeGraphJson.h"

namespace Orvek::Scene {
namespace {

using VisualScript::NodeGraph;

TEST(NodeGraphJsonTest, ReadsWithDefaultsAndWritesEveryKey)
{
    const NodeGraph empty = DeserializeNodeGraph(Json::object());
    EXPECT_TRUE(empty.nodes.empty());
    // Ids start at 1, which leaves 0 free as the answer for an unknown pin, as with pin 77 below.
    EXPECT_EQ(empty.nextNodeId, 1u);
    EXPECT_EQ(empty.nextPinId, 1u);
    EXPECT_EQ(empty.nextLinkId, 1u);
    const Json written = SerializeNodeGraph(empty);
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(written["nodes"], Json::array());
    EXPECT_EQ(written["links"], Json::array());

    const NodeGraph graph = DeserializeNodeGraph(Json::parse(R"({
        "nextPinId": 9,
        "nodes": [{"id": 3, "position": [5], "headerColor": [1, 0], "inputs": [{"id": 4, "nodeId": 3}],
                   "outputs": [{"id": 5, "nodeId": 3, "type": 2}]},
                  {"id": 3, "inputs": [{"id": 5, "nodeId": 8}]}],
        "links": [{"id": 1, "startPinId": 5, "endPinId": 5}, {"id": 2, "startPinId": 4, "endPinId": 5}]})"));
    ASSERT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nextPinId, 9u);
    // One element is too short for a position, so the 5 is dropped and the default 0 stays. The
    // two-element colour likewise keeps its default blue.
    EXPECT_FLOAT_EQ(graph.nodes[0].positionX, 0.0f);
    EXPECT_FLOAT_EQ(graph.nodes[0].headerColorB, 0.6f);
    EXPECT_EQ(graph.nodes[0].inputs[0].type, 0u) << "no type: an Exec pin";
    EXPECT_EQ(graph.nodes[0].outputs[0].type, 2u);
    EXPECT_EQ(graph.FindNode(3), &graph.nodes[0]);
    EXPECT_EQ(graph.FindPin(5), &graph.nodes[0].outputs[0]) << "the first node's, inputs before outputs";
    EXPECT_EQ(graph.GetPinNodeId(5), 3u);
    EXPECT_EQ(graph.GetPinNodeId(77), 0u);
    EXPECT_EQ(graph.GetLinksForPin(5), (std::vector<uint32_t>{1, 2})) << "a link to itself once";
    EXPECT_EQ(graph.FindLink(9), nullptr);

    const Json again = SerializeNodeGraph(graph);
    // Compares written forms, because the input text lacks keys that the writer adds.
    EXPECT_EQ(SerializeNodeGraph(DeserializeNodeGraph(again)), again);
    EXPECT_EQ(again["nodes"][0].size(), 8u);
}

TEST(NodeGraphJsonTest, WrongShapesAreIgnoredOrRaise)
{
    // Lists that are not arrays count as empty, while a wrong type inside a node raises.
    EXPECT_TRUE(DeserializeNodeGraph(Json::parse(R"({"nodes": {"id": 1}, "links": 4})")).nodes.empty());
    EXPECT_TRUE(DeserializeNodeGraph(Json(5)).nodes.empty());
    EXPECT_THROW(DeserializeNodeGraph(Json::parse(R"({"nodes": [{"id": "one"}]})")), Json::type_error);
}

} // namespace
} // namespace Orvek::Scene
