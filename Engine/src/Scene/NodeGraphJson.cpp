/*
 * Converts node graphs between JSON and the NodeGraph structures, with the writer using the same
 * keys the reader looks up. Reading tolerates gaps: a missing key gives zero or keeps the
 * structure's default, and a list that is not an array is skipped. A list element that is not an
 * object, or a value of the wrong type, raises the JSON library's type error instead and ends the
 * read.
 */
#include "Scene/NodeGraphJson.h"

namespace Orvek::Scene {

using VisualScript::GraphLink;
using VisualScript::GraphNode;
using VisualScript::NodeGraph;
using VisualScript::NodePin;

namespace {

// Serves the other unsigned fields as well, such as type, kind and flags. An absent key gives 0,
// so the structure's own default does not survive.
uint32_t ReadNodeId(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() ? JsonToUInt32(*found) : 0u;
}

// Read at full width: through JsonToUInt32 a value of 4294967296 would wrap to 0. A value that is
// not a number raises type error 302.
uint64_t ReadUserData(const Json& object)
{
    const auto found = object.find("userData");
    return found != object.end() ? found->get<uint64_t>() : 0u;
}

/// A list element must be an object: anything else raises type error 306, as reading a key of it would.
void RequireNodeObject(const Json& element)
{
    // Without this check find would report every key of a non-object as absent, and a stray number
    // in the list would become an entry full of zeros.
    if (!element.is_object()) {
        (void)element.value("id", 0u);
    }
}

Json PinToJson(const NodePin& pin)
{
    // Each inner pair starts with a string, which makes the library build an object and not an
    // array of arrays.
    return {{"id", pin.id}, {"name", pin.name}, {"type", pin.type}, {"kind", pin.kind}, {"nodeId", pin.nodeId}};
}

} // namespace

// Appends to pins without clearing it; a value that is not an array leaves it unchanged.
void ReadGraphPins(const Json& array, std::vector<NodePin>& pins)
{
    if (!array.is_array()) {
        return;
    }
    for (const Json& element : array) {
        RequireNodeObject(element);
        NodePin pin;
        pin.id = ReadNodeId(element, "id");
        if (const auto name = element.find("name"); name != element.end()) {
            pin.name = JsonToString(*name);
        }
        // Keeps the low 8 bits: 257 is stored as 1.
        pin.type = static_cast<uint8_t>(ReadNodeId(element, "type"));
        pin.kind = static_cast<uint8_t>(ReadNodeId(element, "kind"));
        pin.nodeId = ReadNodeId(element, "nodeId");
        pins.push_back(std::move(pin));
    }
}

// A document that is not an object gives a default graph. Ids and counters are taken as stored,
// without renumbering.
NodeGraph DeserializeNodeGraph(const Json& document)
{
    NodeGraph graph;
    if (!document.is_object()) {
        return graph;
    }
    // The document is const, and operator[] on a const object must not be given a missing key, so
    // contains comes first. An absent counter keeps the default of NodeGraph, not 0.
    if (document.contains("nextNodeId")) {
        graph.nextNodeId = JsonToUInt32(document["nextNodeId"]);
    }
    if (document.contains("nextPinId")) {
        graph.nextPinId = JsonToUInt32(document["nextPinId"]);
    }
    if (document.contains("nextLinkId")) {
        graph.nextLinkId = JsonToUInt32(document["nextLinkId"]);
    }
    if (const auto nodes = document.find("nodes"); nodes != document.end() && nodes->is_array()) {
        for (const Json& element : *nodes) {
            RequireNodeObject(element);
            GraphNode node;
            node.id = ReadNodeId(element, "id");
            if (const auto title = element.find("title"); title != element.end()) {
                node.title = JsonToString(*title);
            }
            // Both coordinates are set or neither: [10] keeps the defaults, while [10, 20, 30]
            // gives 10 and 20 and ignores the rest.
            if (const auto position = element.find("position");
                position != element.end() && position->is_array() && position->size() >= 2) {
                node.positionX = JsonToFloat((*position)[0]);
                node.positionY = JsonToFloat((*position)[1]);
            }
            // Three components are needed; a fourth, such as an alpha, is ignored.
            if (const auto colour = element.find("headerColor");
                colour != element.end() && colour->is_array() && colour->size() >= 3) {
                node.headerColorR = JsonToFloat((*colour)[0]);
                node.headerColorG = JsonToFloat((*colour)[1]);
                node.headerColorB = JsonToFloat((*colour)[2]);
            }
            node.flags = ReadNodeId(element, "flags");
            node.userData = ReadUserData(element);
            if (const auto inputs = element.find("inputs"); inputs != element.end()) {
                ReadGraphPins(*inputs, node.inputs);
            }
            if (const auto outputs = element.find("outputs"); outputs != element.end()) {
                ReadGraphPins(*outputs, node.outputs);
            }
            graph.nodes.push_back(std::move(node));
        }
    }
    // Links name their pins by id, so nothing here depends on whether nodes or links come first in
    // the document.
    if (const auto links = document.find("links"); links != document.end() && links->is_array()) {
        for (const Json& element : *links) {
            RequireNodeObject(element);
            GraphLink link;
            link.id = ReadNodeId(element, "id");
            link.startPinId = ReadNodeId(element, "startPinId");
            link.endPinId = ReadNodeId(element, "endPinId");
            link.userData = ReadUserData(element);
            graph.links.push_back(link);
        }
    }
    return graph;
}

// Nodes, pins and links keep their list order. The 64-bit userData is written as an integer, so
// large values come back from this library without rounding.
Json SerializeNodeGraph(const NodeGraph& graph)
{
    // Started as an array because a default Json is null: an empty graph then writes [] for its
    // lists.
    Json nodes = Json::array();
    for (const GraphNode& node : graph.nodes) {
        // Built for each node and moved into its record below, so pins are nested in their node
        // and not listed separately.
        Json inputs = Json::array();
        for (const NodePin& pin : node.inputs) {
            inputs.push_back(PinToJson(pin));
        }
        Json outputs = Json::array();
        for (const NodePin& pin : node.outputs) {
            outputs.push_back(PinToJson(pin));
        }
        // Positions and colours at their exact value: the editor lays nodes out by them.
        nodes.push_back(
            {{"id", node.id},
             {"title", node.title},
             {"position", {WriteRawFloat(node.positionX), WriteRawFloat(node.positionY)}},
             {"headerColor",
              {WriteRawFloat(node.headerColorR), WriteRawFloat(node.headerColorG), WriteRawFloat(node.headerColorB)}},
             {"flags", node.flags},
             {"userData", node.userData},
             {"inputs", std::move(inputs)},
             {"outputs", std::move(outputs)}});
    }
    Json links = Json::array();
    for (const GraphLink& link : graph.links) {
        links.push_back({{"id", link.id},
                         {"startPinId", link.startPinId},
                         {"endPinId", link.endPinId},
                         {"userData", link.userData}});
    }
    // The counters are saved beside the lists, since the reader does not work them out from the
    // ids it finds.
    return {{"nextNodeId", graph.nextNodeId},
            {"nextPinId", graph.nextPinId},
            {"nextLinkId", graph.nextLinkId},
            {"nodes", std::move(nodes)},
            {"links", std::move(links)}};
}

} // namespace Orvek::Scene
