// Records of the gameplay rules' components: health, damage and resources; inventories, spawn points, pools,
// timers and waypoints; game over, goal and trigger zones and difficulty; interactables, locks, switches and
// teleporters. Their entity ids name entities of the same document and are turned into the load's entities;
// an id that names none becomes 0 (a list drops it).
#include <algorithm>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

constexpr std::size_t kMaxPromptBytes = 1024;
constexpr std::size_t kMaxKeys = 10000;

using H = HealthComponent;

constexpr auto kHealthFields = Fields(
    Field("maxHealth", &H::maxHealth), Field("regenRate", &H::regenRate), Field("regenDelay", &H::regenDelay),
    Field("isInvulnerable", &H::isInvulnerable, kFieldAsNumber), Field("invulnerabilityTime", &H::invulnerabilityTime),
    Field("maxShield", &H::maxShield), Field("shieldRegenRate", &H::shieldRegenRate),
    Field("shieldRegenDelay", &H::shieldRegenDelay), Field("currentHealth", &H::currentHealth),
    Field("currentShield", &H::currentShield), Field("isDead", &H::isDead),
    Field("invulnerabilityTimer", &H::invulnerabilityTimer), Field("timeSinceLastDamage", &H::timeSinceLastDamage));

/// Health and shield start full unless the record says how much is left.
HealthComponent ReadHealth(const Json& record)
{
    HealthComponent health = ReadRecordFields<HealthComponent>(record, kHealthFields);
    if (FindField(record, "currentHealth") == nullptr) {
        health.currentHealth = health.maxHealth;
    }
    if (FindField(record, "currentShield") == nullptr) {
        health.currentShield = health.maxShield;
    }
    return health;
}

Json WriteHealth(const HealthComponent& health) { return WriteRecordFields(health, kHealthFields); }

using D = DamageComponent;

constexpr auto kDamageFields =
    Fields(Field("damage", &D::damage), Field("knockbackForce", &D::knockbackForce),
           Field("destroyOnHit", &D::destroyOnHit, kFieldAsNumber), Field("damageOnce", &D::damageOnce, kFieldAsNumber),
           Field("damageInterval", &D::damageInterval), RangedField("type", &D::type, 0, 5),
           ListField("damagedEntities", &D::damagedEntities, kFieldOmitEmpty));

constexpr auto kDamageResistanceFields = Fields(Field("physicalMult", &DamageResistanceComponent::physicalMult),
                                                Field("fireMult", &DamageResistanceComponent::fireMult),
                                                Field("iceMult", &DamageResistanceComponent::iceMult),
                                                Field("electricMult", &DamageResistanceComponent::electricMult),
                                                Field("poisonMult", &DamageResistanceComponent::poisonMult),
                                                Field("magicMult", &DamageResistanceComponent::magicMult));

using R = ResourceComponent;

constexpr auto kResourceFields = Fields(
    Field("resourceName", &R::resourceName), Field("maxValue", &R::maxValue), Field("currentValue", &R::currentValue),
    Field("regenRate", &R::regenRate), Field("regenDelay", &R::regenDelay),
    Field("depletedThreshold", &R::depletedThreshold), Field("sprintCostPerSec", &R::sprintCostPerSec),
    Field("jumpCost", &R::jumpCost), Field("dashCost", &R::dashCost), Field("attackCost", &R::attackCost));

using P = PickupComponent;

constexpr auto kPickupFields =
    Fields(RangedField("type", &P::type, 0, 5), Field("value", &P::value), Field("customId", &P::customId),
           Field("pickupRange", &P::pickupRange), Field("destroyOnPickup", &P::destroyOnPickup, kFieldAsNumber),
           Field("magnetToPlayer", &P::magnetToPlayer, kFieldAsNumber), Field("magnetRange", &P::magnetRange),
           Field("magnetSpeed", &P::magnetSpeed), Field("canRespawn", &P::canRespawn, kFieldAsNumber),
           Field("respawnTime", &P::respawnTime), Field("bobSpeed", &P::bobSpeed), Field("bobHeight", &P::bobHeight),
           Field("rotationSpeed", &P::rotationSpeed));

constexpr auto kSlotFields =
    Fields(Field("itemId", &InventorySlot::itemId), Field("quantity", &InventorySlot::quantity),
           Field("maxStack", &InventorySlot::maxStack));

// A writer writes every key it holds, so "keys" keeps its first 10000 rather than losing all of them.
constexpr auto kInventoryFields = Fields(
    ListField("slots", &InventoryComponent::slots, kSlotFields), Field("maxSlots", &InventoryComponent::maxSlots),
    Field("coins", &InventoryComponent::coins), Field("gems", &InventoryComponent::gems),
    ListField("keys", &InventoryComponent::keys).AtMostEntries(kMaxKeys, "inventory"));

using S = SpawnPointComponent;

constexpr auto kSpawnPointFields =
    Fields(Field("spawnId", &S::spawnId), Field("prefabToSpawn", &S::prefabToSpawn),
           Field("spawnOnStart", &S::spawnOnStart, kFieldAsNumber), Field("spawnDelay", &S::spawnDelay),
           Field("respawnTime", &S::respawnTime), Field("maxSpawns", &S::maxSpawns),
           Field("spawnRadius", &S::spawnRadius), Field("randomRotation", &S::randomRotation, kFieldAsNumber));

constexpr auto kPoolableFields =
    Fields(Field("poolId", &PoolableComponent::poolId), Field("lifetime", &PoolableComponent::lifetime));

constexpr auto kTimerFields = Fields(Field("duration", &TimerComponent::duration), Field("loop", &TimerComponent::loop),
                                     Field("autoStart", &TimerComponent::autoStart));

constexpr auto kWaypointFields =
    Fields(Field("waypointId", &WaypointComponent::waypointId), Field("index", &WaypointComponent::index),
           Field("waitTime", &WaypointComponent::waitTime), Field("radius", &WaypointComponent::radius));

using G = GameOverComponent;

constexpr auto kGameOverFields = Fields(
    Field("delay", &G::delay), Field("victoryMessage", &G::victoryMessage), Field("defeatMessage", &G::defeatMessage),
    Field("allowRestart", &G::allowRestart), Field("returnToMenu", &G::returnToMenu),
    Field("victoryOnAllEnemiesDefeated", &G::victoryOnAllEnemiesDefeated),
    Field("victoryTriggerEntity", &G::victoryTriggerEntity));

using Z = GoalZoneComponent;

constexpr auto kGoalZoneFields = Fields(RangedField("type", &Z::type, 0, 4, kFieldWide),
                                        Field("requiredTag", &Z::requiredTag), Field("requiredItem", &Z::requiredItem),
                                        Field("goalGroup", &Z::goalGroup), Field("inactiveColor", &Z::inactiveColor),
                                        Field("activeColor", &Z::activeColor), Field("nextScene", &Z::nextScene));

using T = TriggerZoneComponent;

constexpr auto kTriggerZoneFields =
    Fields(RangedField("shape", &T::shape, 0, 1), Field("boxSize", &T::boxSize),
           Field("sphereRadius", &T::sphereRadius), Field("triggerMask", &T::triggerMask),
           Field("triggerOnce", &T::triggerOnce, kFieldAsNumber), Field("onEnterNotify", &T::onEnterNotify),
           Field("onExitNotify", &T::onExitNotify), Field("onStayNotify", &T::onStayNotify));

using DD = DynamicDifficultyComponent;

constexpr auto kDifficultyFields = Fields(
    Field("enabled", &DD::enabled), Field("visibleToPlayer", &DD::visibleToPlayer),
    Field("baseDifficulty", &DD::baseDifficulty).AtMost(3), Field("adjustmentRange", &DD::adjustmentRange),
    Field("smoothingRate", &DD::smoothingRate), Field("trackDeaths", &DD::trackDeaths),
    Field("deathWeight", &DD::deathWeight), Field("deathWindow", &DD::deathWindow),
    Field("trackHealth", &DD::trackHealth), Field("healthWeight", &DD::healthWeight),
    Field("trackAccuracy", &DD::trackAccuracy), Field("accuracyWeight", &DD::accuracyWeight),
    Field("trackTime", &DD::trackTime), Field("timeWeight", &DD::timeWeight),
    Field("expectedCompletionTime", &DD::expectedCompletionTime), Field("trackResources", &DD::trackResources),
    Field("resourceWeight", &DD::resourceWeight), Field("trackCheckpointHealth", &DD::trackCheckpointHealth),
    Field("checkpointHealthWeight", &DD::checkpointHealthWeight), Field("playerEntity", &DD::playerEntity),
    Field("adjustEnemyDamage", &DD::adjustEnemyDamage), Field("enemyDamageRange", &DD::enemyDamageRange),
    Field("adjustEnemyHealth", &DD::adjustEnemyHealth), Field("enemyHealthRange", &DD::enemyHealthRange),
    Field("adjustAIAggression", &DD::adjustAIAggression), Field("aiAggressionRange", &DD::aiAggressionRange),
    Field("adjustResourceDrops", &DD::adjustResourceDrops), Field("resourceDropRange", &DD::resourceDropRange),
    Field("adjustHintFrequency", &DD::adjustHintFrequency), Field("deathsBeforeHint", &DD::deathsBeforeHint),
    Field("adjustCheckpointFrequency", &DD::adjustCheckpointFrequency), Field("checkpointRange", &DD::checkpointRange));

using I = InteractableComponent;

// Prompts are cut on a character boundary: a cut inside a UTF-8 character would make every later save fail.
constexpr auto kInteractableFields = Fields(
    BoundedField("promptText", &I::promptText, kMaxPromptBytes), Field("interactionRange", &I::interactionRange),
    Field("requiresLookAt", &I::requiresLookAt, kFieldAsNumber), Field("lookAtAngle", &I::lookAtAngle),
    Field("isEnabled", &I::isEnabled, kFieldAsNumber), Field("singleUse", &I::singleUse, kFieldAsNumber),
    Field("highlightOnHover", &I::highlightOnHover, kFieldAsNumber), Field("highlightColor", &I::highlightColor));

using L = LockComponent;

constexpr auto kLockFields =
    Fields(Field("requiredKey", &L::requiredKey), Field("isLocked", &L::isLocked), Field("consumeKey", &L::consumeKey),
           Field("autoOpen", &L::autoOpen, kFieldAsNumber), Field("interactRange", &L::interactRange),
           RangedField("openMode", &L::openMode, 0, 2, kFieldWide), Field("openDuration", &L::openDuration),
           Field("closedPosition", &L::closedPosition), Field("openPosition", &L::openPosition),
           Field("closedRotation", &L::closedRotation), Field("openRotation", &L::openRotation),
           Field("openSpeed", &L::openSpeed), Field("lockedPrompt", &L::lockedPrompt),
           Field("unlockedPrompt", &L::unlockedPrompt));

using W = SwitchComponent;

constexpr auto kSwitchFields =
    Fields(RangedField("type", &W::type, 0, 4, kFieldWide), Field("requireSpecificTag", &W::requireSpecificTag),
           Field("requiredTag", &W::requiredTag), Field("activationWeight", &W::activationWeight),
           Field("activeDuration", &W::activeDuration), Field("sequenceIndex", &W::sequenceIndex),
           Field("sequenceGroup", &W::sequenceGroup), ListField("linkedEntities", &W::linkedEntities),
           Field("offPosition", &W::offPosition), Field("onPosition", &W::onPosition),
           Field("transitionSpeed", &W::transitionSpeed), BoundedField("promptText", &W::promptText, kMaxPromptBytes),
           Field("showPrompt", &W::showPrompt));

using X = TeleporterComponent;

constexpr auto kTeleporterFields =
    Fields(Field("targetPosition", &X::targetPosition), Field("targetRotation", &X::targetRotation),
           Field("linkedTeleporter", &X::linkedTeleporter), Field("cooldown", &X::cooldown),
           Field("preserveVelocity", &X::preserveVelocity, kFieldAsNumber), Field("requiredTag", &X::requiredTag));

Entity Translate(Entity saved, const SavedIdTable& ids)
{
    return saved == kNullEntity ? kNullEntity : ids.Lookup(saved);
}

void TranslateList(std::vector<Entity>& list, const SavedIdTable& ids)
{
    for (Entity& entity : list) {
        entity = Translate(entity, ids);
    }
    std::erase(list, kNullEntity);
}

void RemapDamage(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* damage = world.GetComponent<DamageComponent>(entity)) {
        TranslateList(damage->damagedEntities, ids);
    }
}

void RemapGameOver(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* gameOver = world.GetComponent<GameOverComponent>(entity)) {
        gameOver->victoryTriggerEntity = Translate(gameOver->victoryTriggerEntity, ids);
    }
}

void RemapTriggerZone(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* zone = world.GetComponent<TriggerZoneComponent>(entity)) {
        zone->onEnterNotify = Translate(zone->onEnterNotify, ids);
        zone->onExitNotify = Translate(zone->onExitNotify, ids);
        zone->onStayNotify = Translate(zone->onStayNotify, ids);
    }
}

void RemapDifficulty(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* difficulty = world.GetComponent<DynamicDifficultyComponent>(entity)) {
        difficulty->playerEntity = Translate(difficulty->playerEntity, ids);
    }
}

void RemapSwitch(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* lever = world.GetComponent<SwitchComponent>(entity)) {
        TranslateList(lever->linkedEntities, ids);
    }
}

void RemapTeleporter(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* teleporter = world.GetComponent<TeleporterComponent>(entity)) {
        teleporter->linkedTeleporter = Translate(teleporter->linkedTeleporter, ids);
    }
}

SceneRecord WithRemap(SceneRecord record, void (*remap)(World&, Entity, const SavedIdTable&))
{
    record.remap = remap;
    return record;
}

} // namespace

void RegisterGameplayRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<HealthComponent, &ReadHealth, &WriteHealth>("health"));
    table.Add(WithRemap(MakeListedRecord<DamageComponent, kDamageFields>("damage"), &RemapDamage));
    table.Add(MakeListedRecord<DamageResistanceComponent, kDamageResistanceFields>("damageResistance"));
    table.Add(MakeListedRecord<ResourceComponent, kResourceFields>("resource"));
    table.Add(MakeListedRecord<PickupComponent, kPickupFields>("pickup"));

    table.Add(MakeListedRecord<InventoryComponent, kInventoryFields>("inventory"));
    table.Add(MakeListedRecord<SpawnPointComponent, kSpawnPointFields>("spawnPoint"));
    table.Add(MakeListedRecord<PoolableComponent, kPoolableFields>("poolable"));
    table.Add(MakeListedRecord<TimerComponent, kTimerFields>("timer"));
    table.Add(MakeListedRecord<WaypointComponent, kWaypointFields>("waypoint"));

    table.Add(WithRemap(MakeListedRecord<GameOverComponent, kGameOverFields>("gameOver"), &RemapGameOver));
    table.Add(MakeListedRecord<GoalZoneComponent, kGoalZoneFields>("goalZone"));
    table.Add(WithRemap(MakeListedRecord<TriggerZoneComponent, kTriggerZoneFields>("triggerZone"), &RemapTriggerZone));
    table.Add(WithRemap(MakeListedRecord<DynamicDifficultyComponent, kDifficultyFields>("dynamicDifficulty"),
                        &RemapDifficulty));

    table.Add(MakeListedRecord<InteractableComponent, kInteractableFields>("interactable"));
    table.Add(MakeListedRecord<LockComponent, kLockFields>("lock"));
    table.Add(WithRemap(MakeListedRecord<SwitchComponent, kSwitchFields>("switch"), &RemapSwitch));
    table.Add(WithRemap(MakeListedRecord<TeleporterComponent, kTeleporterFields>("teleporter"), &RemapTeleporter));
}

} // namespace Orvek::Scene
