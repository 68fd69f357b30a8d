/*
 * Holds the node types by id and fills the shared table on first use. The families first register
 * into a temporary registry, from which the types are copied in catalogue order, and the leftovers
 * follow in family order. Lookup goes through the map, while listing goes through a vector of
 * pointers into that map.
 */
#include "VisualScript/NodeRegistry.h"

#include <string_view>

#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

NodeRegistry& NodeRegistry::Instance()
{
    // Filled inside the static's construction, so a second thread waits for the whole table.
    struct Filled : NodeRegistry {
        // Runs while the static below is still being initialised, so no family may call Instance()
        // from its registration function; it must use the registry it is handed.
        Filled() { RegisterBuiltinNodes(); }
    };
    static Filled sRegistry;
    return sRegistry;
}

void NodeRegistry::RegisterNode(const NodeDefinition& definition)
{
    // try_emplace copies the definition only when the id is new, and otherwise leaves the stored
    // one alone.
    const auto [found, inserted] = m_Definitions.try_emplace(definition.typeId, definition);
    if (inserted) {
        // An unordered_map keeps its elements at the same address when it rehashes, so these
        // pointers survive later insertions.
        m_Order.push_back(&found->second);
    } else {
        // Assigning into the existing element keeps its place in m_Order: registering A, B and
        // then A again lists A, B, with A's newer content.
        found->second = definition;
    }
}

const NodeDefinition* NodeRegistry::FindNode(const std::string& typeId) const
{
    const auto found = m_Definitions.find(typeId);
    return found == m_Definitions.end() ? nullptr : &found->second;
}

std::vector<const NodeDefinition*> NodeRegistry::All() const { return m_Order; }

// Array order is registration order inside the temporary registry. It places types missing from
// the catalogue, and when two families use one id the later definition wins.
constexpr NodeFamily kNodeFamilies[] = {
    {"Flow", "Events, flow control, variables and function subgraphs.", &RegisterFlowNodes},
    {"Math", "Arithmetic, rounding, trigonometry and the two random nodes.", &RegisterMathNodes},
    {"Logic", "Float comparisons and Bool operators.", &RegisterLogicNodes},
    {"Vector", "Building, taking apart and measuring Vector3s.", &RegisterVectorNodes},
    {"Noise", "Seeded gradient, simplex, cellular and fractal noise in 2D and 3D.", &RegisterNoiseNodes},
    {"Transform", "Reading and changing an entity's position, rotation and scale.", &RegisterTransformNodes},
    {"Entity", "Finding, spawning, destroying and showing entities; prefabs; health; component tests.",
     &RegisterEntityNodes},
    {"Physics", "Rigidbody velocities and body types, 3D and 2D ray casts and overlap checks.", &RegisterPhysicsNodes},
    {"AnimatorAndRender", "The animator and the text, sprite, light, camera and material components.",
     &RegisterAnimatorAndRenderNodes},
    {"Debug", "The three print nodes.", &RegisterDebugNodes},
    {"Audio", "Audio sources, mixer channels and the audio event graph.", &RegisterAudioNodes},
    {"Script", "Script calls, data assets and plug-ins.", &RegisterScriptNodes},
    {"SceneInput", "Keyboard, mouse and gamepad state, scene loads and level streaming.", &RegisterSceneInputNodes},
    {"Network",
     "Hosting, joining and leaving a multiplayer game, its state and ping, and broadcast remote procedure calls.",
     &RegisterNetworkNodes},
    {"Save", "Save slots, meta values, entity save data and object pools.", &RegisterSaveNodes},
    {"GameplaySystem", "Quests, cinematics, destructibles, tweens and state machines.", &RegisterGameplaySystemNodes},
    {"AI", "Dialogue lines, AI controllers, behaviour trees and the navigation mesh.", &RegisterAINodes},
    {"Procedural", "Cave, dungeon, terrain, region and tile generators, the L-system rewriter and the grid spawn.",
     &RegisterProceduralNodes},
    {"Interface", "UI canvases, HUD widgets, localisation, subtitles, announcements and the colour-vision filter.",
     &RegisterInterfaceNodes},
    {"RenderEffect", "Screen-space effect switches and post-process volumes.", &RegisterRenderEffectNodes},
    {"WeatherWaterParticle",
     "The weather and its fog, starting, stopping, bursting and restyling particle emitters, the flower parts' "
     "tension, break, grab and score, and the shared water surface.",
     &RegisterWeatherWaterParticleNodes},
    {"Elemental", "Spawning into and sampling the elemental store, and the elemental emitter and surface components.",
     &RegisterElementalNodes},
};

std::span<const NodeFamily> BuiltinNodeFamilies() { return kNodeFamilies; }

void NodeRegistry::RegisterBuiltinNodes()
{
    // The catalogue interleaves the families: they build their types apart, and the types are registered in
    // catalogue order; one the catalogue does not list comes after the rest, in its family's order.
    NodeRegistry families;
    // The temporary registry dies with this call, which is why RegisterNode must copy from it and
    // not keep its pointers.
    families.RegisterFamilies();
    for (const std::string_view typeId : BuiltinNodeCatalogue()) {
        // A catalogue id that no family registered is skipped.
        if (const NodeDefinition* definition = families.FindNode(std::string(typeId))) {
            RegisterNode(*definition);
        }
    }
    // If the families give A, C, B and the catalogue lists B, A, the result is B, A, C.
    for (const NodeDefinition* definition : families.m_Order) {
        if (FindNode(definition->typeId) == nullptr) {
            RegisterNode(*definition);
        }
    }
}

void NodeRegistry::RegisterFamilies()
{
    for (const NodeFamily& family : kNodeFamilies) {
        family.registerFamily(*this);
    }
}

} // namespace Orvek::VisualScript
