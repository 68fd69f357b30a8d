#pragma once

#include <string>
#include <vector>

#include "ECS/Entity.h"

/// The player's own state, beside its services: what the start, the menus and the console switch.
struct PlayerState {
    bool initialized = false; ///< set last by a successful start; update and render wait for it
    bool gameStarted = false; ///< a game was started from the menus; gameplay runs only while set
    bool fullscreenChangePending = false;
    bool requestedFullscreen = false;
    float fieldOfViewOverride = 0.0f; ///< degrees; above 0 it replaces the camera's field of view
    std::vector<Orvek::ECS::Entity> pendingDestroys;
    bool consoleOpen = false;
    std::string consoleInput;
    int consoleHistoryCursor = -1;
    bool splashPending = false; ///< set by the start; the next update ends the splash
};
