#pragma once

#include <cstdint>
#include <span>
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

/// One graph with its node metadata compiled into a flat program, so that a flow of thousands of nodes does
/// not scan the lists or hash node ids for every node and input: per node a slot with its definition and
/// role, its data inputs resolved to their sources (slots and output cells), its exec outputs resolved to
/// slots. Every lookup answers as the graph's own linear scans would (the first match in list order).
///
/// The output cells mirror what each execute node last wrote to its data outputs (the metadata's output
/// values stay the record; the cells are filled from them when the program is built and written beside
/// them), so that reading an output costs no lookup. An index belongs to the one component whose graph
/// it was built from: Matches fails for a copy, whose node list lives elsewhere, and the copy builds its
/// own from its own metadata. Holds indexes, not pointers, so it survives the component moving in its
/// pool; it is rebuilt when the graph or the metadata's key set is replaced, and never saved.
class GraphIndex {
public:
    GraphIndex(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta, const NodeRegistry& registry);

    /// False once the graph's lists or the metadata's size differ from what the index was built from.
    bool Matches(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta) const
    {
        return m_NodesData == graph.nodes.data() && m_NodeCount == graph.nodes.size() &&
               m_LinksData == graph.links.data() && m_LinkCount == graph.links.size() && m_MetaCount == meta.size();
    }

    static constexpr int32_t kNone = -1;

    /// Unique among the indexes of this process, so that a new index at a freed one's address is told apart.
    uint64_t Serial() const { return m_Serial; }

    /// Position of the first node with that id in the node list, or kNone.
    int32_t NodeSlot(uint32_t nodeId) const;
    /// The metadata of the slot's node (nodeId), or null. While the map keeps the bucket count it had when the
    /// index was built, the entry is looked for first at the head of the bucket noted for it: no hash and no
    /// division per node. Searched otherwise; nothing of the map is kept.
    ECS::VisualScriptNodeMeta* FindMeta(ECS::VisualScriptNodeMetaMap& meta, int32_t slot, uint32_t nodeId) const
    {
        if (meta.bucket_count() == m_MetaBuckets) {
            const std::size_t bucket = m_Nodes[slot].metaBucket;
            if (const auto head = meta.begin(bucket); head != meta.end(bucket) && head->first == nodeId) {
                return &head->second;
            }
        }
        const auto found = meta.find(nodeId);
        return found == meta.end() ? nullptr : &found->second;
    }
    /// The definition that the slot's metadata names; null without metadata or for an unknown type.
    const NodeDefinition* Definition(int32_t slot) const { return m_Nodes[slot].definition; }
    bool HasMeta(int32_t slot) const { return m_Nodes[slot].hasMeta; }
    NodeRole Role(int32_t slot) const { return m_Nodes[slot].role; }
    /// Ids of the slot's output pins of type Exec, in list order.
    const std::vector<uint32_t>& ExecOutputs(int32_t slot) const { return m_Lists[slot].execOutputs; }
    /// Ids of the slot's output pins that are not Exec, in list order.
    std::span<const uint32_t> DataOutputs(int32_t slot) const
    {
        return {m_OutputPinOf.data() + m_Nodes[slot].firstOutput, m_Nodes[slot].outputCount};
    }

    /// The first pin with that id, node by node, inputs before outputs; null when none.
    const NodePin* FindPin(const NodeGraph& graph, uint32_t pinId) const;
    /// The links GetLinksForPin names, each resolved as FindLink resolves its id (kNone when none has it).
    const std::vector<int32_t>& LinksOfPin(uint32_t pinId) const;
    /// Default of the slot's k-th data input in its definition; bool false when there is none.
    Value DataInputDefault(int32_t slot, std::size_t k) const;

    /// A link into a data input, resolved as far as the graph alone decides it.
    struct InputSource {
        uint32_t startPinId;
        uint32_t nodeId;
        int32_t slot; ///< the source node's slot
        int32_t cell; ///< the output cell of the start pin; kNone when the source never writes that pin
        bool pure;    ///< a pure source is evaluated and ends the search; others answer with a stored output
    };
    /// One data input of a node: where its value may come from, in link order, and the value without one
    /// (kept apart, as most inputs are linked).
    struct DataInput {
        uint32_t pinId;
        uint32_t firstSource;
        uint32_t sourceCount;
        uint32_t fallback; ///< into the fallbacks
    };
    /// True when one of the slot's data inputs has a pure source, which runs a body while inputs are gathered.
    bool HasPureSource(int32_t slot) const { return m_Nodes[slot].hasPureSource; }
    /// The slot's data inputs in pin order, as GatherInputs walks them.
    std::span<const DataInput> DataInputs(int32_t slot) const
    {
        return {m_DataInputs.data() + m_Nodes[slot].firstInput, m_Nodes[slot].inputCount};
    }
    std::span<const InputSource> Sources(const DataInput& input) const
    {
        return {m_Sources.data() + input.firstSource, input.sourceCount};
    }
    /// The input's value when no source answers: its default.
    const Value& Fallback(const DataInput& input) const { return m_Fallbacks[input.fallback]; }
    /// Appends the sources of a pin taken as a data input, in link order up to the first pure one, and
    /// returns its value when none answers.
    Value ResolvePin(const NodeGraph& graph, uint32_t pinId, std::vector<InputSource>& sources) const;
    /// The node an output pin's first outgoing link leads to, 0 when none.
    uint32_t NextNode(const NodeGraph& graph, uint32_t outputPinId) const;
    /// Where an exec output leads: the output pin, the node (0 when none) and its slot (kNone when it has none).
    struct ExecTarget {
        uint32_t pinId;
        uint32_t nodeId;
        int32_t slot;
    };
    /// The targets of the slot's exec outputs, beside ExecOutputs.
    std::span<const ExecTarget> ExecTargets(int32_t slot) const
    {
        return {m_ExecTargets.data() + m_Nodes[slot].firstExit, m_Nodes[slot].exitCount};
    }

    /// The output cells of the slot's data outputs, beside DataOutputs (a pin listed twice has one cell).
    std::span<const uint32_t> OutputCells(int32_t slot) const
    {
        return {m_OutputCellOf.data() + m_Nodes[slot].firstOutput, m_Nodes[slot].outputCount};
    }
    /// What the cell's node last wrote to its pin, or null when it has not written it.
    const Value* StoredOutput(std::size_t cell) const
    {
        const OutputCell& stored = m_Cells[cell];
        return stored.written ? &stored.value : nullptr;
    }
    /// Keeps what a node wrote, beside the metadata's output values.
    void StoreOutput(std::size_t cell, Value&& value)
    {
        AssignValue(m_Cells[cell].value, std::move(value));
        m_Cells[cell].written = true;
    }

private:
    struct PinPlace {
        int32_t slot;
        bool output;
        uint32_t index;
    };
    struct OutputCell {
        bool written = false;
        Value value;
    };
    // What a flow reads of every node it steps through; the rest, and what is read seldom, lies apart so
    // that a run over thousands of nodes streams as few bytes as it can.
    struct NodeEntry {
        const NodeDefinition* definition = nullptr;
        bool hasMeta = false;
        NodeRole role = NodeRole::Body;
        bool hasPureSource = false;
        uint32_t firstInput = 0;
        uint32_t inputCount = 0;
        uint32_t firstOutput = 0; ///< into m_OutputCellOf and m_OutputPinOf, dataOutputs.size() long
        uint32_t outputCount = 0;
        uint32_t firstExit = 0; ///< into m_ExecTargets, execOutputs.size() long
        uint32_t exitCount = 0;
        uint32_t metaBucket = 0; ///< the metadata map's bucket of the node's id, at m_MetaBuckets buckets
    };
    /// The pin lists of a node, beside its entry.
    struct NodeLists {
        std::vector<uint32_t> execOutputs;
        std::vector<uint32_t> dataOutputs;
    };

    /// Gives each data output pin of a node's first slot its cell, filled from the metadata's output values.
    void LayOutCells(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta);
    void ResolveInputs(const NodeGraph& graph);
    /// The cell of a pin among the slot's data outputs, or kNone.
    int32_t CellOf(int32_t slot, uint32_t pinId) const;

    uint64_t m_Serial;
    const void* m_NodesData;
    std::size_t m_NodeCount;
    const void* m_LinksData;
    std::size_t m_LinkCount;
    std::size_t m_MetaCount;
    std::size_t m_MetaBuckets;
    std::vector<NodeEntry> m_Nodes;
    std::vector<NodeLists> m_Lists;
    std::unordered_map<uint32_t, int32_t> m_SlotById;
    std::unordered_map<uint32_t, PinPlace> m_PinById;
    std::unordered_map<uint32_t, std::vector<int32_t>> m_LinksByPin;
    std::vector<DataInput> m_DataInputs;
    std::vector<InputSource> m_Sources;
    std::vector<Value> m_Fallbacks;
    std::vector<uint32_t> m_OutputCellOf;
    std::vector<uint32_t> m_OutputPinOf;
    std::vector<ExecTarget> m_ExecTargets;
    std::vector<OutputCell> m_Cells;
};

/// Builds the component's index anew from its graph and metadata.
GraphIndex& RebuildIndex(ECS::VisualScriptComponent& component);

/// The component's index, built or rebuilt first when it no longer matches its graph.
inline GraphIndex& IndexOf(ECS::VisualScriptComponent& component)
{
    GraphIndex* index = component.graphIndex.get();
    if (index != nullptr && index->Matches(component.graph, component.nodeMeta)) {
        return *index;
    }
    return RebuildIndex(component);
}

} // namespace Orvek::VisualScript
