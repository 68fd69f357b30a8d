#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"

namespace Orvek::VisualScript {

struct NodeDefinition;
class NodeRegistry;

/// The nodes the executor runs itself rather than through their body.
enum class NodeRole : uint8_t {
    Body,
    Delay,
    AudioWait,
    AnimatorWait,
    Sequence,
    FunctionCall,
    VarSet,
    VarGet,
};

/// Lookups derived from one graph and its node metadata, so that a flow of thousands of nodes does not scan
/// the lists for every node and input. Every lookup answers as the graph's own linear scans would (the first
/// match in list order). Holds indexes, not pointers, so it survives the component moving in its pool; it
/// is rebuilt when the graph or the metadata's key set is replaced, and never saved.
class GraphIndex {
public:
    GraphIndex(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta, const NodeRegistry& registry);

    /// False once the graph's lists or the metadata's size differ from what the index was built from.
    bool Matches(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta) const;

    static constexpr int32_t kNone = -1;

    /// Position of the first node with that id in the node list, or kNone.
    int32_t NodeSlot(uint32_t nodeId) const;
    /// The definition that the slot's metadata names; null without metadata or for an unknown type.
    const NodeDefinition* Definition(int32_t slot) const { return m_Nodes[slot].definition; }
    bool HasMeta(int32_t slot) const { return m_Nodes[slot].hasMeta; }
    NodeRole Role(int32_t slot) const { return m_Nodes[slot].role; }
    /// Ids of the slot's output pins of type Exec, in list order.
    const std::vector<uint32_t>& ExecOutputs(int32_t slot) const { return m_Nodes[slot].execOutputs; }
    /// Ids of the slot's output pins that are not Exec, in list order.
    const std::vector<uint32_t>& DataOutputs(int32_t slot) const { return m_Nodes[slot].dataOutputs; }

    /// The first pin with that id, node by node, inputs before outputs; null when none.
    const NodePin* FindPin(const NodeGraph& graph, uint32_t pinId) const;
    /// The links GetLinksForPin names, each resolved as FindLink resolves its id (kNone when none has it).
    const std::vector<int32_t>& LinksOfPin(uint32_t pinId) const;
    /// Default of the slot's k-th data input in its definition; bool false when there is none.
    Value DataInputDefault(int32_t slot, std::size_t k) const;

private:
    struct PinPlace {
        int32_t slot;
        bool output;
        uint32_t index;
    };
    struct NodeEntry {
        const NodeDefinition* definition = nullptr;
        bool hasMeta = false;
        NodeRole role = NodeRole::Body;
        std::vector<uint32_t> execOutputs;
        std::vector<uint32_t> dataOutputs;
    };

    const void* m_NodesData;
    std::size_t m_NodeCount;
    const void* m_LinksData;
    std::size_t m_LinkCount;
    std::size_t m_MetaCount;
    std::vector<NodeEntry> m_Nodes;
    std::unordered_map<uint32_t, int32_t> m_SlotById;
    std::unordered_map<uint32_t, PinPlace> m_PinById;
    std::unordered_map<uint32_t, std::vector<int32_t>> m_LinksByPin;
};

/// The component's index, built or rebuilt first when it no longer matches its graph.
const GraphIndex& IndexOf(ECS::VisualScriptComponent& component);

} // namespace Orvek::VisualScript
