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

// The limit counts bytes, not characters, and serves both the interactable and the switch prompt.
// 1024 bytes hold 1024 ASCII letters, but only 341 characters of three bytes each (1023 bytes).
constexpr std::size_t kMaxInteractPromptBytes = 1024;
// Counts list entries, not bytes. Only the "keys" list of the inventory uses it.
constexpr std::size_t kMaxGameplayKeys = 10000;

// One list serves three users: ReadHealth, WriteHealth and the description given to the table at
// registration. The quoted names are the keys in the saved record, so renaming one cuts the link
// to scenes already saved under it, while renaming a member alone leaves the file format as it
// was.
constexpr auto kHealthFields = Fields(
    Field("maxHealth", &HealthComponent::maxHealth), Field("regenRate", &HealthComponent::regenRate),
    Field("regenDelay", &HealthComponent::regenDelay),
    Field("isInvulnerable", &HealthComponent::isInvulnerable, kFieldAsNumber),
    Field("invulnerabilityTime", &HealthComponent::invulnerabilityTime),
    Field("maxShield", &HealthComponent::maxShield), Field("shieldRegenRate", &HealthComponent::shieldRegenRate),
    Field("shieldRegenDelay", &HealthComponent::shieldRegenDelay),
    Field("currentHealth", &HealthComponent::currentHealth), Field("currentShield", &HealthComponent::currentShield),
    Field("isDead", &HealthComponent::isDead), Field("invulnerabilityTimer", &HealthComponent::invulnerabilityTimer),
    Field("timeSinceLastDamage", &HealthComponent::timeSinceLastDamage));

/// Health and shield start full unless the record says how much is left.
HealthComponent ReadHealth(const Json& record)
{
    // The whole list is read first because the two fallbacks below copy maxHealth and maxShield,
    // which must already hold the record's values. A record with "maxHealth" 250 and no
    // "currentHealth" then starts at 250 rather than at the component's built-in maximum.
    HealthComponent health = ReadRecordFields<HealthComponent>(record, kHealthFields);
    // The test asks whether the key is there, not what it holds. A saved "currentHealth" of 0 is a
    // real value and stays 0; testing the number instead would bring a dead entity back to full
    // health on load.
    if (FindField(record, "currentHealth") == nullptr) {
        health.currentHealth = health.maxHealth;
    }
    // The shield is decided on its own, apart from health. With "currentHealth" 30, "maxShield" 50
    // and no "currentShield", the result is 30 health and a shield of 50.
    if (FindField(record, "currentShield") == nullptr) {
        health.currentShield = health.maxShield;
    }
    return health;
}

// Both current values are in the list, which is how a partly drained health bar or shield survives
// a save instead of being filled up again by ReadHealth.
Json WriteHealth(const HealthComponent& health) { return WriteRecordFields(health, kHealthFields); }

// "damagedEntities" holds entity ids as they were saved, so this list is only half of the load:
// RemapDamage must translate them afterwards. The range of "type" covers six values, 0 to 5, and
// has to grow together with the enumeration if another kind of damage is added.
constexpr auto kDamageFields =
    Fields(Field("damage", &DamageComponent::damage), Field("knockbackForce", &DamageComponent::knockbackForce),
           Field("destroyOnHit", &DamageComponent::destroyOnHit, kFieldAsNumber),
           Field("damageOnce", &DamageComponent::damageOnce, kFieldAsNumber),
           Field("damageInterval", &DamageComponent::damageInterval), RangedField("type", &DamageComponent::type, 0, 5),
           ListField("damagedEntities", &DamageComponent::damagedEntities, kFieldOmitEmpty));

constexpr auto kDamageResistanceFields = Fields(Field("physicalMult", &DamageResistanceComponent::physicalMult),
                                                Field("fireMult", &DamageResistanceComponent::fireMult),
                                                Field("iceMult", &DamageResistanceComponent::iceMult),
                                                Field("electricMult", &DamageResistanceComponent::electricMult),
                                                Field("poisonMult", &DamageResistanceComponent::poisonMult),
                                                Field("magicMult", &DamageResistanceComponent::magicMult));

// Unlike health, a resource has no step that fills it up: when "currentValue" is missing, nothing
// here copies "maxValue" into it. A record meant to start full has to say so.
constexpr auto kResourceFields = Fields(
    Field("resourceName", &ResourceComponent::resourceName), Field("maxValue", &ResourceComponent::maxValue),
    Field("currentValue", &ResourceComponent::currentValue), Field("regenRate", &ResourceComponent::regenRate),
    Field("regenDelay", &ResourceComponent::regenDelay),
    Field("depletedThreshold", &ResourceComponent::depletedThreshold),
    Field("sprintCostPerSec", &ResourceComponent::sprintCostPerSec), Field("jumpCost", &ResourceComponent::jumpCost),
    Field("dashCost", &ResourceComponent::dashCost), Field("attackCost", &ResourceComponent::attackCost));

constexpr auto kPickupFields =
    Fields(RangedField("type", &PickupComponent::type, 0, 5), Field("value", &PickupComponent::value),
           Field("customId", &PickupComponent::customId), Field("pickupRange", &PickupComponent::pickupRange),
           Field("destroyOnPickup", &PickupComponent::destroyOnPickup, kFieldAsNumber),
           Field("magnetToPlayer", &PickupComponent::magnetToPlayer, kFieldAsNumber),
           Field("magnetRange", &PickupComponent::magnetRange), Field("magnetSpeed", &PickupComponent::magnetSpeed),
           Field("canRespawn", &PickupComponent::canRespawn, kFieldAsNumber),
           Field("respawnTime", &PickupComponent::respawnTime), Field("bobSpeed", &PickupComponent::bobSpeed),
           Field("bobHeight", &PickupComponent::bobHeight), Field("rotationSpeed", &PickupComponent::rotationSpeed));

// Describes one element of the "slots" list. It has to be declared before kInventoryFields, which
// passes it on as the layout of each entry.
constexpr auto kSlotFields =
    Fields(Field("itemId", &InventorySlot::itemId), Field("quantity", &InventorySlot::quantity),
           Field("maxStack", &InventorySlot::maxStack));

// A writer writes every key it holds, so "keys" keeps its first 10000 rather than losing all of them.
constexpr auto kInventoryFields = Fields(
    ListField("slots", &InventoryComponent::slots, kSlotFields), Field("maxSlots", &InventoryComponent::maxSlots),
    Field("coins", &InventoryComponent::coins), Field("gems", &InventoryComponent::gems),
    ListField("keys", &InventoryComponent::keys).AtMostEntries(kMaxGameplayKeys, "inventory"));

constexpr auto kSpawnPointFields = Fields(
    Field("spawnId", &SpawnPointComponent::spawnId), Field("prefabToSpawn", &SpawnPointComponent::prefabToSpawn),
    Field("spawnOnStart", &SpawnPointComponent::spawnOnStart, kFieldAsNumber),
    Field("spawnDelay", &SpawnPointComponent::spawnDelay), Field("respawnTime", &SpawnPointComponent::respawnTime),
    Field("maxSpawns", &SpawnPointComponent::maxSpawns), Field("spawnRadius", &SpawnPointComponent::spawnRadius),
    Field("randomRotation", &SpawnPointComponent::randomRotation, kFieldAsNumber));

constexpr auto kPoolableFields =
    Fields(Field("poolId", &PoolableComponent::poolId), Field("lifetime", &PoolableComponent::lifetime));

// Only the setup of a timer is listed. How far it had run is not part of the record, so a load
// cannot resume a timer part way through.
constexpr auto kTimerFields = Fields(Field("duration", &TimerComponent::duration), Field("loop", &TimerComponent::loop),
                                     Field("autoStart", &TimerComponent::autoStart));

constexpr auto kGameplayWaypointFields =
    Fields(Field("waypointId", &WaypointComponent::waypointId), Field("index", &WaypointComponent::index),
           Field("waitTime", &WaypointComponent::waitTime), Field("radius", &WaypointComponent::radius));

// "victoryTriggerEntity" is read as the number in the file and means nothing in the running world
// until RemapGameOver has translated it. The same goes for each entity field in these lists:
// adding one means adding a line to the matching remap function too, or the loaded component
// points at whatever entity happens to have that number.
constexpr auto kGameOverFields = Fields(
    Field("delay", &GameOverComponent::delay), Field("victoryMessage", &GameOverComponent::victoryMessage),
    Field("defeatMessage", &GameOverComponent::defeatMessage), Field("allowRestart", &GameOverComponent::allowRestart),
    Field("returnToMenu", &GameOverComponent::returnToMenu),
    Field("victoryOnAllEnemiesDefeated", &GameOverComponent::victoryOnAllEnemiesDefeated),
    Field("victoryTriggerEntity", &GameOverComponent::victoryTriggerEntity));

constexpr auto kGoalZoneFields = Fields(
    RangedField("type", &GoalZoneComponent::type, 0, 4, kFieldWide),
    Field("requiredTag", &GoalZoneComponent::requiredTag), Field("requiredItem", &GoalZoneComponent::requiredItem),
    Field("goalGroup", &GoalZoneComponent::goalGroup), Field("inactiveColor", &GoalZoneComponent::inactiveColor),
    Field("activeColor", &GoalZoneComponent::activeColor), Field("nextScene", &GoalZoneComponent::nextScene));

// The box size and the sphere radius are both listed whatever the shape is, so changing the shape
// in a saved scene and changing it back loses neither. The three notify fields are entity ids and
// go through RemapTriggerZone.
constexpr auto kTriggerZoneFields =
    Fields(RangedField("shape", &TriggerZoneComponent::shape, 0, 1), Field("boxSize", &TriggerZoneComponent::boxSize),
           Field("sphereRadius", &TriggerZoneComponent::sphereRadius),
           Field("triggerMask", &TriggerZoneComponent::triggerMask),
           Field("triggerOnce", &TriggerZoneComponent::triggerOnce, kFieldAsNumber),
           Field("onEnterNotify", &TriggerZoneComponent::onEnterNotify),
           Field("onExitNotify", &TriggerZoneComponent::onExitNotify),
           Field("onStayNotify", &TriggerZoneComponent::onStayNotify));

using DD = DynamicDifficultyComponent;

// Each weight is listed separately from the flag that switches its tracking on, so a tuned weight
// is kept while its flag is off. "baseDifficulty" carries an upper limit of 3, which must move if
// more levels are added. "playerEntity" is the one entity id here and is translated by
// RemapDifficulty.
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

// Prompts are cut on a character boundary: a cut inside a UTF-8 character would make every later save fail.
constexpr auto kInteractableFields =
    Fields(BoundedField("promptText", &InteractableComponent::promptText, kMaxInteractPromptBytes),
           Field("interactionRange", &InteractableComponent::interactionRange),
           Field("requiresLookAt", &InteractableComponent::requiresLookAt, kFieldAsNumber),
           Field("lookAtAngle", &InteractableComponent::lookAtAngle),
           Field("isEnabled", &InteractableComponent::isEnabled, kFieldAsNumber),
           Field("singleUse", &InteractableComponent::singleUse, kFieldAsNumber),
           Field("highlightOnHover", &InteractableComponent::highlightOnHover, kFieldAsNumber),
           Field("highlightColor", &InteractableComponent::highlightColor));

// "isLocked" is state as well as setup: a lock opened before a save is stored as open. The closed
// and open poses are both stored, so neither has to be worked out from the other after a load.
constexpr auto kLockFields = Fields(
    Field("requiredKey", &LockComponent::requiredKey), Field("isLocked", &LockComponent::isLocked),
    Field("consumeKey", &LockComponent::consumeKey), Field("autoOpen", &LockComponent::autoOpen, kFieldAsNumber),
    Field("interactRange", &LockComponent::interactRange),
    RangedField("openMode", &LockComponent::openMode, 0, 2, kFieldWide),
    Field("openDuration", &LockComponent::openDuration), Field("closedPosition", &LockComponent::closedPosition),
    Field("openPosition", &LockComponent::openPosition), Field("closedRotation", &LockComponent::closedRotation),
    Field("openRotation", &LockComponent::openRotation), Field("openSpeed", &LockComponent::openSpeed),
    Field("lockedPrompt", &LockComponent::lockedPrompt), Field("unlockedPrompt", &LockComponent::unlockedPrompt));

// "linkedEntities" is translated by RemapSwitch after the read. The prompt takes the same byte
// limit as the one of an interactable, so text that fits one fits the other.
constexpr auto kSwitchFields = Fields(
    RangedField("type", &SwitchComponent::type, 0, 4, kFieldWide),
    Field("requireSpecificTag", &SwitchComponent::requireSpecificTag),
    Field("requiredTag", &SwitchComponent::requiredTag), Field("activationWeight", &SwitchComponent::activationWeight),
    Field("activeDuration", &SwitchComponent::activeDuration), Field("sequenceIndex", &SwitchComponent::sequenceIndex),
    Field("sequenceGroup", &SwitchComponent::sequenceGroup),
    ListField("linkedEntities", &SwitchComponent::linkedEntities), Field("offPosition", &SwitchComponent::offPosition),
    Field("onPosition", &SwitchComponent::onPosition), Field("transitionSpeed", &SwitchComponent::transitionSpeed),
    BoundedField("promptText", &SwitchComponent::promptText, kMaxInteractPromptBytes),
    Field("showPrompt", &SwitchComponent::showPrompt));

// The target position and rotation are stored beside the link, not derived from it, so they are
// still there when "linkedTeleporter" comes out of the load as null.
constexpr auto kTeleporterFields =
    Fields(Field("targetPosition", &TeleporterComponent::targetPosition),
           Field("targetRotation", &TeleporterComponent::targetRotation),
           Field("linkedTeleporter", &TeleporterComponent::linkedTeleporter),
           Field("cooldown", &TeleporterComponent::cooldown),
           Field("preserveVelocity", &TeleporterComponent::preserveVelocity, kFieldAsNumber),
           Field("requiredTag", &TeleporterComponent::requiredTag));

// A null id means that no entity was chosen, so it is passed through without a lookup. Any other
// id goes through the table: if saved id 12 was loaded as entity 57, the result is 57. The table
// must already hold the entities of the whole document, or a reference to one that comes later
// would be lost. Translate a value only once, since a second pass would take the new id for a
// saved one.
Entity TranslateGameplayEntity(Entity saved, const SavedIdTable& ids)
{
    return saved == kNullEntity ? kNullEntity : ids.Lookup(saved);
}

// Works in place and keeps the order and any duplicates of the ids that survive. With 4 loaded as
// 21 and 9 unknown, the list 4, 9, 4 first becomes 21, 0, 21 and then 21, 21.
void TranslateList(std::vector<Entity>& list, const SavedIdTable& ids)
{
    for (Entity& entity : list) {
        entity = TranslateGameplayEntity(entity, ids);
    }
    // Removal waits until the loop is done, because erasing inside it would invalidate the
    // iterators the loop runs on. Nulls that were already in the saved list go as well.
    std::erase(list, kNullEntity);
}

// An entity without the component is passed over, so this and the other remap functions may be
// called for any entity.
void RemapDamage(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* damage = world.GetComponent<DamageComponent>(entity)) {
        TranslateList(damage->damagedEntities, ids);
    }
}

// After this step a trigger entity that could not be found looks the same as one that was never
// set: both are null.
void RemapGameOver(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* gameOver = world.GetComponent<GameOverComponent>(entity)) {
        gameOver->victoryTriggerEntity = TranslateGameplayEntity(gameOver->victoryTriggerEntity, ids);
    }
}

// The three targets are independent. Each is translated from its own saved id, so losing one
// leaves the others working, and the same entity may stand in more than one of them.
void RemapTriggerZone(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* zone = world.GetComponent<TriggerZoneComponent>(entity)) {
        zone->onEnterNotify = TranslateGameplayEntity(zone->onEnterNotify, ids);
        zone->onExitNotify = TranslateGameplayEntity(zone->onExitNotify, ids);
        zone->onStayNotify = TranslateGameplayEntity(zone->onStayNotify, ids);
    }
}

void RemapDifficulty(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* difficulty = world.GetComponent<DynamicDifficultyComponent>(entity)) {
        difficulty->playerEntity = TranslateGameplayEntity(difficulty->playerEntity, ids);
    }
}

// The list can come out shorter than it was saved, which shifts the later entries down. Code that
// uses the links must not rely on an entity's position in the list.
void RemapSwitch(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* lever = world.GetComponent<SwitchComponent>(entity)) {
        TranslateList(lever->linkedEntities, ids);
    }
}

// Each teleporter translates only its own link. A pair that points at each other is joined again
// once this has run for both, and nothing here checks that a link is returned.
void RemapTeleporter(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* teleporter = world.GetComponent<TeleporterComponent>(entity)) {
        teleporter->linkedTeleporter = TranslateGameplayEntity(teleporter->linkedTeleporter, ids);
    }
}

// Takes a finished record by value, sets its remap hook and hands it back, so it can wrap a record
// inside the call to Add. The hook is a plain function pointer and cannot carry state; all it
// needs comes in through its arguments.
SceneRecord WithRemap(SceneRecord record, void (*remap)(World&, Entity, const SavedIdTable&))
{
    record.remap = remap;
    return record;
}

} // namespace

// Most records are built from their field list alone. Health is the exception, since its reader
// must fill in missing values. A component whose list holds entity ids has to be wrapped in
// WithRemap; without it the load still succeeds, but the ids remain the numbers from the file.
void RegisterGameplayRecords(SceneRecordTable& table)
{
    // The list named here should be the one ReadHealth and WriteHealth use, so that the
    // description in the table matches what is really read and written.
    table.Add(
        DescribedBy<HealthComponent, kHealthFields>(MakeSceneRecord<HealthComponent, &ReadHealth, &WriteHealth>()));
    table.Add(WithRemap(MakeListedRecord<DamageComponent, kDamageFields>(), &RemapDamage));
    table.Add(MakeListedRecord<DamageResistanceComponent, kDamageResistanceFields>());
    table.Add(MakeListedRecord<ResourceComponent, kResourceFields>());
    table.Add(MakeListedRecord<PickupComponent, kPickupFields>());

    table.Add(MakeListedRecord<InventoryComponent, kInventoryFields>());
    table.Add(MakeListedRecord<SpawnPointComponent, kSpawnPointFields>());
    table.Add(MakeListedRecord<PoolableComponent, kPoolableFields>());
    table.Add(MakeListedRecord<TimerComponent, kTimerFields>());
    table.Add(MakeListedRecord<WaypointComponent, kGameplayWaypointFields>());

    table.Add(WithRemap(MakeListedRecord<GameOverComponent, kGameOverFields>(), &RemapGameOver));
    table.Add(MakeListedRecord<GoalZoneComponent, kGoalZoneFields>());
    table.Add(WithRemap(MakeListedRecord<TriggerZoneComponent, kTriggerZoneFields>(), &RemapTriggerZone));
    table.Add(WithRemap(MakeListedRecord<DynamicDifficultyComponent, kDifficultyFields>(), &RemapDifficulty));

    table.Add(MakeListedRecord<InteractableComponent, kInteractableFields>());
    table.Add(MakeListedRecord<LockComponent, kLockFields>());
    table.Add(WithRemap(MakeListedRecord<SwitchComponent, kSwitchFields>(), &RemapSwitch));
    table.Add(WithRemap(MakeListedRecord<TeleporterComponent, kTeleporterFields>(), &RemapTeleporter));
}

} // namespace Orvek::Scene
