#pragma once

// Gameplay rules data: health and damage, destructibles, pickups, inventories, resources, timers,
// game over and goals, and the dynamic-difficulty settings.

#include <functional>

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

struct HealthComponent {
    float maxHealth = 100.0f;
    float currentHealth = 100.0f;
    float regenRate = 0.0f;  ///< health per second
    float regenDelay = 3.0f; ///< seconds after damage before regeneration starts
    float timeSinceLastDamage = 0.0f;
    bool isDead = false;
    bool isInvulnerable = false;
    float invulnerabilityTime = 0.0f; ///< seconds of invulnerability after a hit
    float invulnerabilityTimer = 0.0f;
    float maxShield = 0.0f;
    float currentShield = 0.0f;
    float shieldRegenRate = 0.0f;
    float shieldRegenDelay = 5.0f;
    Entity lastDamageSource{};
    uint64_t lastDamageFrame = 0;
    uint64_t deathFrame = 0;
};

/// Multipliers on incoming damage, one per damage kind.
struct DamageResistanceComponent {
    float physicalMult = 1.0f;
    float fireMult = 1.0f;
    float iceMult = 1.0f;
    float electricMult = 1.0f;
    float poisonMult = 1.0f;
    float magicMult = 1.0f;
};

/// An entity that hurts what it touches.
struct DamageComponent {
    float damage = 10.0f;
    float knockbackForce = 0.0f; ///< above 0: a touched platformer character is pushed away
    bool destroyOnHit = true;    ///< the attacker is destroyed after dealing damage
    bool damageOnce = true;      ///< each victim is hurt at most once
    float damageInterval = 0.0f;
    uint8_t type = 0;                    ///< damage kind, 0 to 5
    std::vector<Entity> damagedEntities; ///< victims already hurt while damageOnce is set
};

/// An object that can be damaged, destroyed and respawned.
struct DestructibleComponent {
    float health = 1.0f;
    bool destroyOnHit = true; ///< any damage destroys the object at once
    bool spawnPickup = false;
    std::string pickupId;
    int32_t pickupCount = 1;
    bool canRespawn = false;
    float respawnTime = 10.0f; ///< seconds from destruction to respawn
    float respawnTimer = 0.0f; ///< seconds left until respawn
    bool isDestroyed = false;
    float shakeOnHit = 0.1f;
    std::function<void(Entity)> onDamaged;
    std::function<void(Entity)> onDestroyed;
    std::function<void(Entity)> onRespawned;
    bool damageTint = true;   ///< the material colour moves toward damagedColor as health drops
    float damageRatio = 0.0f; ///< 1 - health / maxHealth
    Vector3 damagedColor{0.3f, 0.25f, 0.2f};
    float maxHealth = 0.0f; ///< 0 or less: taken from health on the next update
    Vector3 undamagedColor;
    bool undamagedColorCaptured = false;
};

/// A collectable.
struct PickupComponent {
    uint8_t type = 2; ///< 0 to 5; 0 heals the collector by value
    float value = 1.0f;
    std::string customId;     ///< for script-defined pickups
    float pickupRange = 1.0f; ///< added to the collector's size in the touch test
    bool destroyOnPickup = true;
    bool magnetToPlayer = false;
    float magnetRange = 3.0f;
    float magnetSpeed = 10.0f;
    bool canRespawn = false;
    float respawnTime = 10.0f;
    float respawnTimer = 0.0f;
    bool isCollected = false;
    float bobSpeed = 2.0f;
    float bobHeight = 0.2f;
    float rotationSpeed = 90.0f; ///< degrees per second
};

/// One item stack of an inventory.
struct InventorySlot {
    std::string itemId; ///< one slot per identifier
    int32_t quantity = 0;
    int32_t maxStack = 99;
};

struct InventoryComponent {
    std::vector<InventorySlot> slots; ///< in the order they were added
    uint64_t maxSlots = 20;
    int32_t coins = 0;
    int32_t gems = 0;
    std::vector<std::string> keys; ///< identifiers of the keys held
};

/// A consumable pool such as stamina.
struct ResourceComponent {
    std::string resourceName = "Stamina";
    float maxValue = 100.0f;
    float currentValue = 100.0f;
    float regenRate = 10.0f; ///< per second
    float regenDelay = 1.0f; ///< seconds after the last use before regaining starts
    float regenTimer = 0.0f; ///< seconds since the last use
    bool isDepleted = false;
    float depletedThreshold = 20.0f; ///< a depleted pool becomes usable again at this amount
    float sprintCostPerSec = 15.0f;
    float jumpCost = 20.0f;
    float dashCost = 25.0f;
    float attackCost = 0.0f;

    /// Spends amount when that much is left (restarting the regeneration delay) and returns true; an emptied
    /// pool becomes depleted. Otherwise nothing changes and the result is false.
    bool TryConsume(float amount)
    {
        if (!(currentValue >= amount)) {
            return false;
        }
        currentValue -= amount;
        regenTimer = 0.0f;
        if (currentValue <= 0.0f) {
            currentValue = 0.0f;
            isDepleted = true;
        }
        return true;
    }
};

/// The rules that end a game and what the game-over screen offers.
struct GameOverComponent {
    bool isTriggered = false;
    bool isVictory = false;
    float delay = 1.0f; ///< seconds from the end to the game-over screen
    float elapsed = 0.0f;
    bool isReady = false; ///< elapsed has reached delay
    std::string victoryMessage = "You Win!";
    std::string defeatMessage = "Game Over";
    bool allowRestart = true;
    bool returnToMenu = true;
    bool victoryOnAllEnemiesDefeated = true;
    Entity victoryTriggerEntity{}; ///< reaching its trigger zone wins; 0 none
};

/// A goal's kind, 0 to 4: scene files carry it, and no system of the player tells the kinds apart, so they are
/// named by number.
enum class GoalZoneType : uint8_t { Kind0 = 0, Kind1, Kind2, Kind3, Kind4 };

/// A level goal for scripts.
struct GoalZoneComponent {
    GoalZoneType type = GoalZoneType::Kind0;
    std::string requiredTag;
    std::string requiredItem;
    bool isSatisfied = false;
    int32_t goalGroup = 0;
    Vector3 inactiveColor{0.3f, 0.3f, 0.3f};
    Vector3 activeColor{0.2f, 0.8f, 0.2f};
    std::string nextScene;
};

struct TimerComponent {
    float duration = 1.0f; ///< seconds
    float elapsed = 0.0f;
    bool isRunning = false;
    bool loop = false;
    bool autoStart = false;
    int32_t completedCount = 0;
    uint64_t onCompleteEventId = 0;
};

/// The starting difficulty level, 0 to 3: scene files carry it, and no system of the player reads it, so the
/// levels are named by number.
enum class DifficultyLevel : int32_t { Level0 = 0, Level1, Level2, Level3 };

/// Settings of the difficulty adjustment, carried for scenes and scripts.
struct DynamicDifficultyComponent {
    bool enabled = true;
    bool visibleToPlayer = false;
    DifficultyLevel baseDifficulty = DifficultyLevel::Level1;
    float adjustmentRange = 0.2f;
    float smoothingRate = 0.05f;
    bool trackDeaths = true;
    float deathWeight = 1.0f;
    int32_t deathWindow = 300;
    bool trackHealth = false;
    float healthWeight = 0.5f;
    bool trackAccuracy = false;
    float accuracyWeight = 0.3f;
    bool trackTime = false;
    float timeWeight = 0.3f;
    float expectedCompletionTime = 120.0f; ///< seconds
    bool trackResources = false;
    float resourceWeight = 0.3f;
    bool trackCheckpointHealth = false;
    float checkpointHealthWeight = 0.4f;
    Entity playerEntity{};
    bool adjustEnemyDamage = true;
    float enemyDamageRange = 0.3f;
    bool adjustEnemyHealth = true;
    float enemyHealthRange = 0.3f;
    bool adjustAIAggression = false;
    float aiAggressionRange = 0.25f;
    bool adjustResourceDrops = false;
    float resourceDropRange = 0.5f;
    bool adjustHintFrequency = false;
    int32_t deathsBeforeHint = 3;
    bool adjustCheckpointFrequency = false;
    float checkpointRange = 0.3f;
};

} // namespace Orvek::ECS
