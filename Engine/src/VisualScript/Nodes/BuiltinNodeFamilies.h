#pragma once

#include <span>
#include <string_view>

namespace Orvek::VisualScript {

class NodeRegistry;

/// Every built-in type id in catalogue order, the order RegisterBuiltinNodes registers them in.
std::span<const std::string_view> BuiltinNodeCatalogue();

// One function per node family, each registering its types with NodeBuilder; RegisterBuiltinNodes has them
// build their types apart and takes them in catalogue order.

void RegisterFlowNodes(NodeRegistry& registry);
void RegisterMathNodes(NodeRegistry& registry);
void RegisterLogicNodes(NodeRegistry& registry);
void RegisterVectorNodes(NodeRegistry& registry);
void RegisterNoiseNodes(NodeRegistry& registry);
void RegisterTransformNodes(NodeRegistry& registry);
void RegisterEntityNodes(NodeRegistry& registry);
void RegisterPhysicsNodes(NodeRegistry& registry);
void RegisterAnimatorAndRenderNodes(NodeRegistry& registry);
void RegisterDebugNodes(NodeRegistry& registry);
void RegisterAudioNodes(NodeRegistry& registry);
void RegisterScriptNodes(NodeRegistry& registry);
void RegisterSceneInputNodes(NodeRegistry& registry);
void RegisterNetworkNodes(NodeRegistry& registry);
void RegisterSaveNodes(NodeRegistry& registry);
void RegisterGameplaySystemNodes(NodeRegistry& registry);
void RegisterAINodes(NodeRegistry& registry);
void RegisterProceduralNodes(NodeRegistry& registry);
void RegisterInterfaceNodes(NodeRegistry& registry);
void RegisterRenderEffectNodes(NodeRegistry& registry);
void RegisterWeatherWaterParticleNodes(NodeRegistry& registry);
void RegisterElementalNodes(NodeRegistry& registry);

/// One built-in node family: its name, what its nodes do (a line of the game maker's reference) and the function
/// that registers them.
struct NodeFamily {
    const char* name;
    const char* purpose;
    void (*registerFamily)(NodeRegistry& registry);
};

/// The built-in families in catalogue order.
std::span<const NodeFamily> BuiltinNodeFamilies();

} // namespace Orvek::VisualScript
