#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::VisualScript {

/// One pin of a graph node; pin ids are unique over the whole graph.
struct NodePin {
    uint32_t id = 0;
    std::string name;
    uint8_t type = 0;    ///< a PinType; 0 Exec
    uint8_t kind = 0;    ///< carried, not interpreted
    uint32_t nodeId = 0; ///< the node that owns the pin
};

struct GraphNode {
    uint32_t id = 0; ///< 0 ends a flow, so real nodes start at 1
    std::string title;
    float positionX = 0.0f; ///< editor canvas coordinates
    float positionY = 0.0f;
    float headerColorR = 0.3f;
    float headerColorG = 0.3f;
    float headerColorB = 0.6f;
    std::vector<NodePin> inputs;
    std::vector<NodePin> outputs;
    uint32_t flags = 0;    ///< carried, not interpreted
    uint64_t userData = 0; ///< carried, not interpreted
};

/// A wire from an output pin to an input pin.
struct GraphLink {
    uint32_t id = 0;
    uint32_t startPinId = 0;
    uint32_t endPinId = 0;
    uint64_t userData = 0;
};

/// The stored form of a node-and-wire program; behaviour lives beside it, keyed by node id.
struct NodeGraph {
    std::vector<GraphNode> nodes;
    std::vector<GraphLink> links; ///< order decides among several links of one pin
    // Id counters of the editor that built the graph; kept and written back, never used here.
    uint32_t nextNodeId = 1;
    uint32_t nextPinId = 1;
    uint32_t nextLinkId = 1;

    // Lookups are linear scans: graphs hold tens of nodes. Each finds the first match in list order.

    /// The first node with that id, or null.
    const GraphNode* FindNode(uint32_t nodeId) const
    {
        for (const GraphNode& node : nodes) {
            if (node.id == nodeId) {
                return &node;
            }
        }
        return nullptr;
    }

    /// The first link with that id, or null.
    const GraphLink* FindLink(uint32_t linkId) const
    {
        for (const GraphLink& link : links) {
            if (link.id == linkId) {
                return &link;
            }
        }
        return nullptr;
    }

    /// The first pin with that id, node by node, each node's inputs before its outputs; null when none.
    const NodePin* FindPin(uint32_t pinId) const
    {
        for (const GraphNode& node : nodes) {
            for (const NodePin& pin : node.inputs) {
                if (pin.id == pinId) {
                    return &pin;
                }
            }
            for (const NodePin& pin : node.outputs) {
                if (pin.id == pinId) {
                    return &pin;
                }
            }
        }
        return nullptr;
    }

    /// The node id stored in the pin FindPin finds; 0 when no pin has that id.
    uint32_t GetPinNodeId(uint32_t pinId) const
    {
        const NodePin* pin = FindPin(pinId);
        return pin != nullptr ? pin->nodeId : 0;
    }

    /// Ids of every link that starts or ends at the pin, in link order; a link from a pin to itself once.
    std::vector<uint32_t> GetLinksForPin(uint32_t pinId) const
    {
        std::vector<uint32_t> found;
        for (const GraphLink& link : links) {
            if (link.startPinId == pinId || link.endPinId == pinId) {
                found.push_back(link.id);
            }
        }
        return found;
    }
};

} // namespace Orvek::VisualScript
