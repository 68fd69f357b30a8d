#pragma once

#include <optional>
#include <string>

#include "Scene/SceneBlocks.h"

class PlayerServices;
namespace Orvek::Scene {
class SceneSerializer;
}

/// Loads one scene of the game into the World, clearing it first, and hands its render settings, post-processing
/// and content warnings on; false when it was not read or refused.
bool LoadSceneFromPack(PlayerServices& services, const std::string& scenePath);
/// A scene now runs in the World: its render settings go to the render system (with the accessibility choices on
/// top) and its content warnings, when it has any block of them, to the warning screen.
void ApplySceneBlocks(PlayerServices& services, const Orvek::Scene::SceneSerializer& scene,
                      const std::optional<Orvek::Scene::ContentWarnings>& warnings);
/// A load cleared the World and its entity ids start again: the table's world-replaced phase.
void OnWorldReplaced(PlayerServices& services);
/// The scripts' destroy requests of the old World, whose ids the new one uses again.
void ForgetDeferredDestroys(PlayerServices& services);
/// The manifest's start scene, when it names one; false only when it names one that did not load.
bool LoadStartSceneIfAny(PlayerServices& services);
/// The same, where the outcome does not matter (the splash goes on with an empty World).
void LoadStartScene(PlayerServices& services);
/// Level restart: the table's restart phase, fresh physics back-ends for the World, then the start scene again;
/// false when the start scene did not load.
bool RestartLevel(PlayerServices& services);
/// The restart the menus or the console asked for, first thing in the update; the console's gets its reply.
void RunPendingRestart(PlayerServices& services);
