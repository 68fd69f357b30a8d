#include "VisualScript/NodeRegistry.h"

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
