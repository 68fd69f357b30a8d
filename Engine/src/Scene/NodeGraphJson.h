#pragma once

#include "ECS/Data/NodeGraph.h"
#include "Scene/JsonValues.h"

// The JSON document of a node graph, shared by the records that hold one (behaviour trees, visual scripts,
// quest flows). The graph type itself stays free of JSON; its readers and writers live here beside the records.
namespace Orvek::Scene {

/// A graph from its document: missing keys keep their defaults, "nodes" or "links" that are not arrays are
/// ignored, and a value of the wrong JSON type raises the JSON library's type error. A value that is not an
/// object reads as the empty graph.
VisualScript::NodeGraph DeserializeNodeGraph(const Json& document);

/// Appends the pins of a JSON array to pins; anything but an array adds none.
void ReadGraphPins(const Json& array, std::vector<VisualScript::NodePin>& pins);

/// The graph's document with every key written; reading it back gives the same graph.
Json SerializeNodeGraph(const VisualScript::NodeGraph& graph);

} // namespace Orvek::Scene
