#include "VisualScript/NodeRegistry.h"

#include <string_view>

#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

NodeRegistry& NodeRegistry::Instance()
{
    // Filled inside the static's construction, so a second thread waits for the whole table.
    struct Filled : NodeRegistry {
        Filled() { RegisterBuiltinNodes(); }
    };
    static Filled sRegistry;
    return sRegistry;
}

void NodeRegistry::RegisterNode(const NodeDefinition& definition)
{
    const auto [found, inserted] = m_Definitions.try_emplace(definition.typeId, definition);
    if (inserted) {
        m_Order.push_back(&found->second);
    } else {
        found->second = definition;
    }
}

const NodeDefinition* NodeRegistry::FindNode(const std::string& typeId) const
{
    const auto found = m_Definitions.find(typeId);
    return found == m_Definitions.end() ? nullptr : &found->second;
}

std::vector<const NodeDefinition*> NodeRegistry::All() const { return m_Order; }

void NodeRegistry::RegisterBuiltinNodes()
{
    // The catalogue interleaves the families: they build their types apart, and the types are registered in
    // catalogue order; one the catalogue does not list comes after the rest, in its family's order.
    NodeRegistry families;
    families.RegisterFamilies();
    for (const std::string_view typeId : BuiltinNodeCatalogue()) {
        if (const NodeDefinition* definition = families.FindNode(std::string(typeId))) {
            RegisterNode(*definition);
        }
    }
    for (const NodeDefinition* definition : families.m_Order) {
        if (FindNode(definition->typeId) == nullptr) {
            RegisterNode(*definition);
        }
    }
}

void NodeRegistry::RegisterFamilies()
{
    RegisterFlowNodes(*this);
    RegisterMathNodes(*this);
    RegisterLogicNodes(*this);
    RegisterVectorNodes(*this);
    RegisterNoiseNodes(*this);
    RegisterTransformNodes(*this);
    RegisterEntityNodes(*this);
    RegisterPhysicsNodes(*this);
    RegisterAnimatorAndRenderNodes(*this);
    RegisterDebugNodes(*this);
    RegisterAudioNodes(*this);
    RegisterScriptNodes(*this);
    RegisterSceneInputNodes(*this);
    RegisterNetworkNodes(*this);
    RegisterSaveNodes(*this);
    RegisterGameplaySystemNodes(*this);
    RegisterAINodes(*this);
    RegisterProceduralNodes(*this);
    RegisterInterfaceNodes(*this);
    RegisterRenderEffectNodes(*this);
    RegisterWeatherWaterParticleNodes(*this);
    RegisterElementalNodes(*this);
}

} // namespace Orvek::VisualScript
