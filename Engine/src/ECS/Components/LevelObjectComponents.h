#pragma once

// Level objects the player interacts with: interactables, locks, switches, teleporters, trigger zones,
// moving platforms, path and spawn markers, pooled and possessable entities.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

struct InteractableComponent {
    std::string promptText = "Press E to interact";
    float interactionRange = 2.0f;
    bool requiresLookAt = true; ///< the player must face the object
    float lookAtAngle = 45.0f;  ///< degrees between the view direction and the object
    bool isEnabled = true;
    bool singleUse = false;
    bool hasBeenUsed = false;
    bool highlightOnHover = true;
    Vector3 highlightColor{1.0f, 1.0f, 0.0f};
};

/// How a lock's door opens, 0 to 2: scene files carry it, and no system of the player tells the modes apart, so
/// they are named by number.
enum class LockOpenMode : uint8_t { Mode0 = 0, Mode1, Mode2 };

/// A door or container that a key opens.
struct LockComponent {
    std::string requiredKey;
    bool isLocked = true;
    bool consumeKey = false; ///< the key leaves the inventory when used
    bool autoOpen = false;   ///< opens by itself once unlocked
    float interactRange = 2.0f;
    LockOpenMode openMode = LockOpenMode::Mode0;
    float openDuration = 5.0f; ///< seconds
    Vector3 closedPosition;
    Vector3 openPosition{0.0f, 3.0f, 0.0f};
    Vector3 closedRotation;
    Vector3 openRotation;
    float openSpeed = 3.0f;
    bool isOpen = false;
    std::string lockedPrompt = "Requires key";
    std::string unlockedPrompt = "Press E to open";
};

/// A switch's kind, 0 to 4: scene files carry it, and no system of the player tells the kinds apart, so they are
/// named by number.
enum class SwitchType : uint8_t { Kind0 = 0, Kind1, Kind2, Kind3, Kind4 };

/// A lever, plate or button.
struct SwitchComponent {
    SwitchType type = SwitchType::Kind0;
    bool isActive = false;
    bool requireSpecificTag = false;
    std::string requiredTag;
    float activationWeight = 0.0f;
    float activeDuration = 5.0f; ///< seconds it stays on
    int32_t sequenceIndex = 0;   ///< place in a sequence puzzle
    int32_t sequenceGroup = 0;
    std::vector<Entity> linkedEntities; ///< entities the switch drives
    Vector3 offPosition;
    Vector3 onPosition;
    float transitionSpeed = 8.0f;
    std::string promptText = "Press E";
    bool showPrompt = true;
};

struct TeleporterComponent {
    Vector3 targetPosition;
    Vector3 targetRotation;
    Entity linkedTeleporter{}; ///< the other end; 0 none
    float cooldown = 1.0f;     ///< seconds before it can be used again
    bool preserveVelocity = false;
    std::string requiredTag;
};

/// A volume that notices entities.
struct TriggerZoneComponent {
    uint8_t shape = 0; ///< 0 box of boxSize, 1 sphere of sphereRadius
    Vector3 boxSize{2.0f, 2.0f, 2.0f};
    float sphereRadius = 1.0f;
    uint32_t triggerMask = kAllBits; ///< collision groups it reacts to
    bool triggerOnce = false;
    std::vector<Entity> entitiesInside;
    Entity onEnterNotify{};
    Entity onExitNotify{};
    Entity onStayNotify{};
};

struct MovingPlatformComponent {
    std::vector<Vector3> waypoints; ///< visited in turn
    float speed = 2.0f;
    float waitTime = 1.0f; ///< seconds of rest at each waypoint
    uint8_t mode = 1;      ///< route kind, 0 to 3
    bool isMoving = true;
    bool carryEntities = true; ///< entities standing on it ride along
};

/// A path marker.
struct WaypointComponent {
    std::string waypointId;
    int32_t index = 0; ///< place along the path
    float waitTime = 0.0f;
    float radius = 0.5f; ///< distance that counts as arrived
};

struct SpawnPointComponent {
    std::string spawnId;
    std::string prefabToSpawn;
    bool spawnOnStart = false;
    float spawnDelay = 0.0f;
    float respawnTime = 0.0f;
    int32_t maxSpawns = -1; ///< -1: no limit
    float spawnRadius = 0.0f;
    bool randomRotation = false;
};

/// An entity managed by a named object pool.
struct PoolableComponent {
    std::string poolId;
    bool isActive = false; ///< in use; only active entities age
    float lifetime = 0.0f; ///< seconds until it goes back to its pool; 0 never
    float age = 0.0f;
};

/// A character or vehicle the player can take over.
struct PossessableComponent {
    bool isPossessed = false; ///< its controllers run only while set
    bool autoDetect = true;
    int32_t playerIndex = 0;
    float possessRange = 5.0f;
    std::string promptText = "Press E to enter";
    float transitionDuration = 0.3f; ///< seconds
    bool disableOnUnpossess = true;
};

} // namespace Orvek::ECS
