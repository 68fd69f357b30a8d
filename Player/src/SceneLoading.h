#pragma once

#include <string>

class PlayerServices;

/// Loads one scene of the game into the World, clearing it first, and hands its render settings, post-processing
/// and content warnings on; false when it was not read or refused.
bool LoadSceneFromPack(PlayerServices& services, const std::string& scenePath);
/// A load cleared the World and its entity ids start again: what services keep per entity goes.
void OnWorldReplaced(PlayerServices& services);
/// The manifest's start scene, when it names one.
void LoadStartScene(PlayerServices& services);
/// Level restart: fresh physics back-ends for the World, then the start scene again; false when the start
/// scene did not load.
bool RestartLevel(PlayerServices& services);
/// The restart the menus or the console asked for, first thing in the update; the console's gets its reply.
void RunPendingRestart(PlayerServices& services);
