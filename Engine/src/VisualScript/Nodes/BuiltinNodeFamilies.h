#pragma once

#include <span>
#include <string_view>

namespace Orvek::VisualScript {

class NodeRegistry;

/// Every built-in type id in catalogue order, the order RegisterBuiltinNodes registers them in.
std::span<const std::string_view> BuiltinNodeCatalogue();

// One function per node family, each registering its types with NodeBuilder; RegisterBuiltinNodes has them
// build their types apart and takes them in catalogue order.

/// Events, flow control, variables and function subgraphs.
void RegisterFlowNodes(NodeRegistry& registry);
/// Arithmetic, rounding, trigonometry and the two random nodes.
void RegisterMathNodes(NodeRegistry& registry);
/// Float comparisons and Bool operators.
void RegisterLogicNodes(NodeRegistry& registry);
/// Building, taking apart and measuring Vector3s.
void RegisterVectorNodes(NodeRegistry& registry);
/// Seeded gradient, simplex, cellular and fractal noise in 2D and 3D.
void RegisterNoiseNodes(NodeRegistry& registry);
/// Reading and changing an entity's position, rotation and scale.
void RegisterTransformNodes(NodeRegistry& registry);
/// Finding, spawning, destroying and showing entities; prefabs; health; component tests.
void RegisterEntityNodes(NodeRegistry& registry);
/// Rigidbody velocities and body types, 3D and 2D ray casts and overlap checks.
void RegisterPhysicsNodes(NodeRegistry& registry);
/// The animator and the text, sprite, light, camera and material components.
void RegisterAnimatorAndRenderNodes(NodeRegistry& registry);
/// The three print nodes.
void RegisterDebugNodes(NodeRegistry& registry);
/// Audio sources, mixer channels and the audio event graph.
void RegisterAudioNodes(NodeRegistry& registry);
/// Script calls, data assets and plug-ins.
void RegisterScriptNodes(NodeRegistry& registry);
/// Keyboard, mouse and gamepad state, scene loads and level streaming.
void RegisterSceneInputNodes(NodeRegistry& registry);
/// Hosting, joining and leaving a multiplayer game, its state and ping, and broadcast remote procedure calls.
void RegisterNetworkNodes(NodeRegistry& registry);
/// Save slots, meta values, entity save data and object pools.
void RegisterSaveNodes(NodeRegistry& registry);
/// Quests, cinematics, destructibles, tweens and state machines.
void RegisterGameplaySystemNodes(NodeRegistry& registry);
/// Dialogue lines, AI controllers, behaviour trees and the navigation mesh.
void RegisterAINodes(NodeRegistry& registry);
/// Cave, dungeon, terrain, region and tile generators, the L-system rewriter and the grid spawn.
void RegisterProceduralNodes(NodeRegistry& registry);
/// UI canvases, HUD widgets, localisation, subtitles, announcements and the colour-vision filter.
void RegisterInterfaceNodes(NodeRegistry& registry);
/// Screen-space effect switches and post-process volumes.
void RegisterRenderEffectNodes(NodeRegistry& registry);
/// The weather and its fog, starting, stopping, bursting and restyling particle emitters, the flower parts'
/// tension, break, grab and score, and the shared water surface.
void RegisterWeatherWaterParticleNodes(NodeRegistry& registry);
/// Spawning into and sampling the elemental store, and the elemental emitter and surface components.
void RegisterElementalNodes(NodeRegistry& registry);

} // namespace Orvek::VisualScript
