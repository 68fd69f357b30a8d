#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "VisualScript/NodeDefinition.h"

namespace Orvek::VisualScript {

/// The process's table of node types by type id. Instance() fills it with the built-ins on first use; after
/// that it is only read, on the main thread. Pointers it hands out stay valid until the process ends.
class NodeRegistry {
public:
    /// An empty registry; the player uses Instance() alone.
    NodeRegistry() = default;
    NodeRegistry(const NodeRegistry&) = delete;
    NodeRegistry& operator=(const NodeRegistry&) = delete;

    /// The one registry, with every built-in node type registered before it is first returned.
    static NodeRegistry& Instance();

    /// Stores a copy under its type id; an id already present is replaced in place (its pointer stays valid).
    void RegisterNode(const NodeDefinition& definition);
    /// The definition of a type id (byte for byte, case-sensitive), or null.
    const NodeDefinition* FindNode(const std::string& typeId) const;

    std::size_t Count() const { return m_Definitions.size(); }
    /// Every definition in registration order.
    std::vector<const NodeDefinition*> All() const;

    /// The built-in node types, in catalogue order.
    void RegisterBuiltinNodes();

private:
    /// Every family's types, family by family.
    void RegisterFamilies();

    std::unordered_map<std::string, NodeDefinition> m_Definitions;
    std::vector<const NodeDefinition*> m_Order;
};

} // namespace Orvek::VisualScript
