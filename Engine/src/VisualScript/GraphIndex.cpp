/*
 * Compiles a node graph and its metadata into flat arrays addressed by slot, so that stepping
 * through a flow needs little hashing. The constructor works in passes that feed each other: nodes
 * and pins get their places, links are grouped by pin, output cells are laid out, and only then
 * are data inputs and exec exits resolved against those tables. Lookups by id go through maps that
 * keep the first holder. RebuildIndex puts a fresh index on a component.
 */
#include "VisualScript/GraphIndex.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "VisualScript/NodeRegistry.h"

namespace Orvek::VisualScript {

namespace {

NodeRole RoleOf(std::string_view typeId)
{
    // The keys view string literals, which live as long as the program, so the stored views cannot
    // dangle.
    static const std::unordered_map<std::string_view, NodeRole> sRoles = {
        {"Flow_Delay", NodeRole::Delay},
        {"Audio_WaitComplete", NodeRole::AudioWait},
        {"Animator_WaitComplete", NodeRole::AnimatorWait},
        {"Flow_Sequence", NodeRole::Sequence},
        {"Function_Call", NodeRole::FunctionCall},
        {"Var_Set", NodeRole::VarSet},
        {"Var_Get", NodeRole::VarGet},
    };
    const auto found = sRoles.find(typeId);
    // A type without a special role falls to Body, so an unknown type id is no error here.
    return found == sRoles.end() ? NodeRole::Body : found->second;
}

// LinksOfPin returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<int32_t> kNoLinks;

uint64_t NextSerial()
{
    // Relaxed order is enough because only the uniqueness of the number matters; no other data is
    // published through it. Counting from 1 leaves 0 unissued.
    static std::atomic<uint64_t> sNext{1};
    return sNext.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The list addresses and sizes taken here are what Matches compares later; the addresses are never
// read through. Definitions are kept as raw pointers into what the registry returns, so they must
// stay valid while the index is in use.
GraphIndex::GraphIndex(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta, const NodeRegistry& registry)
    : m_Serial(NextSerial()), m_NodesData(graph.nodes.data()), m_NodeCount(graph.nodes.size()),
      m_LinksData(graph.links.data()), m_LinkCount(graph.links.size()), m_MetaCount(meta.size()),
      m_MetaBuckets(meta.bucket_count())
{
    m_Nodes.resize(graph.nodes.size());
    m_Lists.resize(graph.nodes.size());
    for (std::size_t slot = 0; slot < graph.nodes.size(); ++slot) {
        const GraphNode& node = graph.nodes[slot];
        const auto s = static_cast<int32_t>(slot);
        m_SlotById.try_emplace(node.id, s); // first match kept, as FindNode
        NodeEntry& entry = m_Nodes[slot];
        // A node without metadata keeps a null definition and the Body role, and ResolvePin then
        // passes it over as a source.
        if (const auto found = meta.find(node.id); found != meta.end()) {
            entry.hasMeta = true;
            // A bucket number holds only for the current bucket count, which is why FindMeta
            // compares m_MetaBuckets before using it.
            entry.metaBucket = static_cast<uint32_t>(meta.bucket(node.id));
            entry.definition = registry.FindNode(found->second.nodeType);
            entry.role = RoleOf(found->second.nodeType);
        }
        for (uint32_t i = 0; i < node.inputs.size(); ++i) {
            // Inputs are entered before outputs, so an id used by both within a node resolves to
            // the input.
            m_PinById.try_emplace(node.inputs[i].id, PinPlace{s, false, i});
        }
        for (uint32_t i = 0; i < node.outputs.size(); ++i) {
            const NodePin& pin = node.outputs[i];
            m_PinById.try_emplace(pin.id, PinPlace{s, true, i});
            NodeLists& lists = m_Lists[slot];
            (pin.type == static_cast<uint8_t>(PinType::Exec) ? lists.execOutputs : lists.dataOutputs).push_back(pin.id);
        }
    }
    std::unordered_map<uint32_t, int32_t> linkById;
    // With link ids 7, 9, 7 the map holds 7 at 0 and 9 at 1, so the third link resolves to
    // position 0.
    for (std::size_t i = 0; i < graph.links.size(); ++i) {
        linkById.try_emplace(graph.links[i].id, static_cast<int32_t>(i));
    }
    for (const GraphLink& link : graph.links) {
        // A link names itself by id, and the id resolves to the first link that has it.
        const int32_t resolved = linkById.at(link.id);
        // The key is this link's own pin but the value is the resolved link, whose ends may differ
        // when ids repeat. ResolvePin and NextNode therefore check the end again.
        m_LinksByPin[link.startPinId].push_back(resolved);
        // A link from a pin to itself is listed once, not twice.
        if (link.endPinId != link.startPinId) {
            m_LinksByPin[link.endPinId].push_back(resolved);
        }
    }
    // Cells must exist before inputs are resolved, since CellOf reads them to give each stored
    // source its cell.
    LayOutCells(graph, meta);
    ResolveInputs(graph);
}

void GraphIndex::LayOutCells(const NodeGraph& graph, const ECS::VisualScriptNodeMetaMap& meta)
{
    for (std::size_t slot = 0; slot < graph.nodes.size(); ++slot) {
        NodeEntry& entry = m_Nodes[slot];
        // The pin and cell arrays grow together, one entry per listed output, while m_Cells grows
        // only per distinct pin. If the first node lists data outputs 5, 8, 5, the pins are 5, 8,
        // 5, the cells 0, 1, 0, and two cells exist.
        entry.firstOutput = static_cast<uint32_t>(m_OutputCellOf.size());
        const std::vector<uint32_t>& outputs = m_Lists[slot].dataOutputs;
        entry.outputCount = static_cast<uint32_t>(outputs.size());
        const auto found = meta.find(graph.nodes[slot].id);
        const ECS::VisualScriptNodeMeta* stored = found == meta.end() ? nullptr : &found->second;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const uint32_t pin = outputs[k];
            m_OutputPinOf.push_back(pin);
            std::size_t earlier = 0;
            while (earlier < k && outputs[earlier] != pin) {
                ++earlier;
            }
            if (earlier < k) { // one pin listed twice keeps one value, as the metadata's map does
                m_OutputCellOf.push_back(m_OutputCellOf[entry.firstOutput + earlier]);
                continue;
            }
            m_OutputCellOf.push_back(static_cast<uint32_t>(m_Cells.size()));
            OutputCell& cell = m_Cells.emplace_back();
            // Without a stored value the cell stays unwritten, and StoredOutput answers null for
            // it.
            if (stored != nullptr) {
                if (const auto value = stored->outputValues.find(pin); value != stored->outputValues.end()) {
                    cell.written = true;
                    cell.value = value->second;
                }
            }
        }
    }
}

// Works because position k means the same pin in dataOutputs and in OutputCells. An Exec pin is in
// neither, so it gives kNone.
int32_t GraphIndex::CellOf(int32_t slot, uint32_t pinId) const
{
    const std::vector<uint32_t>& pins = m_Lists[slot].dataOutputs;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        if (pins[k] == pinId) {
            return static_cast<int32_t>(OutputCells(slot)[k]);
        }
    }
    return kNone;
}

void GraphIndex::ResolveInputs(const NodeGraph& graph)
{
    for (std::size_t slot = 0; slot < graph.nodes.size(); ++slot) {
        const GraphNode& node = graph.nodes[slot];
        NodeEntry& entry = m_Nodes[slot];
        entry.firstInput = static_cast<uint32_t>(m_DataInputs.size());
        for (const NodePin& input : node.inputs) {
            if (input.type == static_cast<uint8_t>(PinType::Exec)) {
                continue;
            }
            // Taken before ResolvePin appends to m_Sources; the growth during that call is this
            // input's source count.
            const auto first = static_cast<uint32_t>(m_Sources.size());
            Value fallback = ResolvePin(graph, input.id, m_Sources);
            m_DataInputs.push_back({input.id, first, static_cast<uint32_t>(m_Sources.size()) - first,
                                    static_cast<uint32_t>(m_Fallbacks.size())});
            m_Fallbacks.push_back(std::move(fallback));
            // Checking the last source suffices, as ResolvePin stops at the first pure one. The
            // size test keeps an input without sources from reading the previous input's last
            // entry.
            if (m_Sources.size() > first && m_Sources.back().pure) {
                entry.hasPureSource = true;
            }
            ++entry.inputCount;
        }
        entry.firstExit = static_cast<uint32_t>(m_ExecTargets.size());
        for (const NodePin& output : node.outputs) {
            if (output.type == static_cast<uint8_t>(PinType::Exec)) {
                // An unlinked exit is stored too, with node 0, so that entry k here stays in step
                // with entry k of ExecOutputs.
                const uint32_t next = NextNode(graph, output.id);
                m_ExecTargets.push_back({output.id, next, NodeSlot(next)});
                ++entry.exitCount;
            }
        }
    }
}

// Which stored source has a value is known only at run time, so candidates are collected rather
// than one chosen. Links from a stored A, a pure B and a stored C, in that order, yield A and B.
Value GraphIndex::ResolvePin(const NodeGraph& graph, uint32_t pinId, std::vector<InputSource>& sources) const
{
    for (const int32_t linkSlot : LinksOfPin(pinId)) {
        if (linkSlot == kNone) {
            continue;
        }
        const GraphLink& link = graph.links[linkSlot];
        if (link.endPinId != pinId) {
            continue;
        }
        const NodePin* start = FindPin(graph, link.startPinId);
        if (start == nullptr) {
            continue;
        }
        const int32_t source = NodeSlot(start->nodeId);
        // A source of unknown type is skipped, leaving the next link its chance.
        if (source == kNone || m_Nodes[source].definition == nullptr) {
            continue;
        }
        const bool pure = m_Nodes[source].definition->IsPure();
        sources.push_back(
            {link.startPinId, start->nodeId, source, pure ? kNone : CellOf(source, link.startPinId), pure});
        if (pure) {
            break; // a pure source always answers
        }
    }
    // The pin's first holder decides the default.
    const NodePin* pin = FindPin(graph, pinId);
    const int32_t owner = pin == nullptr ? kNone : NodeSlot(pin->nodeId);
    if (owner == kNone) {
        return false;
    }
    // Counts data inputs only, because defaults are matched by position, not by name. For inputs
    // Exec, 11, 12, pin 12 is reached at k = 1 and takes the definition's second non-Exec default.
    std::size_t k = 0;
    for (const NodePin& candidate : graph.nodes[owner].inputs) {
        if (candidate.type == static_cast<uint8_t>(PinType::Exec)) {
            continue;
        }
        if (candidate.id == pinId) {
            return DataInputDefault(owner, k);
        }
        ++k;
    }
    // Reached when the pin is an output or an Exec input, neither of which has a default.
    return false;
}

uint32_t GraphIndex::NextNode(const NodeGraph& graph, uint32_t outputPinId) const
{
    for (const int32_t linkSlot : LinksOfPin(outputPinId)) {
        if (linkSlot == kNone) {
            continue;
        }
        const GraphLink& link = graph.links[linkSlot];
        if (link.startPinId != outputPinId) {
            continue;
        }
        // A link whose end pin no longer resolves is passed over, and a later link may still lead
        // on.
        if (const NodePin* end = FindPin(graph, link.endPinId)) {
            return end->nodeId;
        }
    }
    return 0;
}

int32_t GraphIndex::NodeSlot(uint32_t nodeId) const
{
    const auto found = m_SlotById.find(nodeId);
    return found == m_SlotById.end() ? kNone : found->second;
}

const NodePin* GraphIndex::FindPin(const NodeGraph& graph, uint32_t pinId) const
{
    const auto found = m_PinById.find(pinId);
    if (found == m_PinById.end()) {
        return nullptr;
    }
    // The place is used unchecked, so the graph must be the one the index was built from.
    const GraphNode& node = graph.nodes[found->second.slot];
    return found->second.output ? &node.outputs[found->second.index] : &node.inputs[found->second.index];
}

const std::vector<int32_t>& GraphIndex::LinksOfPin(uint32_t pinId) const
{
    const auto found = m_LinksByPin.find(pinId);
    return found == m_LinksByPin.end() ? kNoLinks : found->second;
}

Value GraphIndex::DataInputDefault(int32_t slot, std::size_t k) const
{
    const NodeDefinition* definition = m_Nodes[slot].definition;
    if (definition == nullptr) {
        return false;
    }
    std::size_t position = 0;
    for (const PinDefinition& pin : definition->inputs) {
        if (pin.type == PinType::Exec) {
            continue;
        }
        // Compares before incrementing, so k = 0 picks the first pin that is not Exec.
        if (position++ == k) {
            return pin.defaultValue;
        }
    }
    return false;
}

GraphIndex& RebuildIndex(ECS::VisualScriptComponent& component)
{
    // The new index is complete before the old one is let go. References from an earlier IndexOf
    // call are then invalid unless something else shares ownership of the old index.
    component.graphIndex = std::make_shared<GraphIndex>(component.graph, component.nodeMeta, NodeRegistry::Instance());
    return *component.graphIndex;
}

} // namespace Orvek::VisualScript
