#pragma once

// How cameras move: trigger boxes that switch cameras, the 2D follow camera and scripted flights.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// A box that hands the view to another camera while the player is inside.
struct CameraTriggerComponent {
    Vector3 halfExtents{10.0f, 10.0f, 10.0f};
    Entity targetCamera{};
    int32_t priority = 0;
    float blendTime = 0.5f; ///< seconds
};

/// The 2D camera that follows a target inside optional bounds, with look-ahead, zoom and shake.
struct Camera2DBoundsComponent {
    bool useBounds = false;
    Vector2 minBounds;
    Vector2 maxBounds;
    float boundsPadding = 0.0f;
    Entity followTarget{}; ///< 0 follows nothing
    float followSmoothing = 5.0f;
    Vector2 followOffset;
    float minZoom = 0.5f;
    float maxZoom = 3.0f;
    float currentZoom = 1.0f;
    float targetZoom = 1.0f;
    float zoomSmoothing = 5.0f;
    Vector2 deadZoneSize;           ///< the followed point moves inside it without moving the camera
    float lookAheadDistance = 0.0f; ///< 0 switches look-ahead off
    float lookAheadSmoothing = 3.0f;
    Vector2 lookAheadOffset;
    float shakeIntensity = 0.0f;
    float shakeFrequency = 15.0f;
    float shakeTimeLeft = 0.0f;
    float shakeTime = 0.0f;
    std::vector<Entity> additionalTargets; ///< kept in view with the followed one
    float multiTargetPadding = 2.0f;
    bool autoZoomToFitTargets = false;
    float baseOrthoSize = 0.0f; ///< the camera's unzoomed orthographic size, taken on first use (state)
};

enum class CinematicEasing : uint8_t { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, Step = 4 };

/// One stop of a cinematic flight; duration, hold time and easing apply to the segment that ends here.
struct CinematicWaypoint {
    Vector3 position;
    Vector3 lookAt;
    float fov = 60.0f; ///< vertical, degrees
    float duration = 2.0f;
    float holdTime = 0.0f;
    uint8_t easing = static_cast<uint8_t>(CinematicEasing::EaseInOut);
};

struct CinematicCameraComponent {
    std::vector<CinematicWaypoint> waypoints; ///< at least 2 are needed to play
    bool playing = false;
    bool loop = false;
    bool autoPlay = false;
    bool hideHUD = true;
    bool disableInput = true;
    float elapsedTime = 0.0f;
    int32_t currentWaypoint = 0;  ///< the waypoint the camera is leaving
    float segmentProgress = 0.0f; ///< 0 to 1 along the segment; negative while holding
    bool finished = false;
    Entity onCompleteNotify{};
    Entity onWaypointReachNotify{};
};

} // namespace Orvek::ECS
