#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"

/// A level restart asked for by the menus or the console: it runs first thing in the next update, so no
/// part of the frame being drawn sees the World emptied under it.
enum class RestartRequest : uint8_t {
    None,
    Menu,    ///< the menus say nothing afterwards
    Console, ///< the console answers once it ran
};

/// The player's own state, beside its services: what the start, the menus and the console switch.
struct PlayerState {
    bool initialized = false; ///< set last by a successful start; update and render wait for it
    bool gameStarted = false; ///< a game was started from the menus; gameplay runs only while set
    bool fullscreenChangePending = false;
    bool requestedFullscreen = false;
    float fieldOfViewOverride = 0.0f; ///< degrees; above 0 it replaces the camera's field of view
    std::vector<Orvek::ECS::Entity> pendingDestroys;
    bool splashPending = false; ///< set by the start; the next update ends the splash
    RestartRequest pendingRestart = RestartRequest::None;
    /// The dialogue the dialogue box shows; 0 when none.
    Orvek::ECS::Entity activeDialogueEntity = Orvek::ECS::kNullEntity;
};
